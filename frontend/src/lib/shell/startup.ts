// The page's start-up: view settings first, so the first listing already uses the stored document mode,
// then the workspace, opening the folder dialog at once on a first start, then the tabs open at the last
// exit and the file the program was started with; the cloud login is restored meanwhile. Every failure
// leaves defaults. The questions to the backend go out together and their answers are applied in that
// order: in the window each one waits its turn in the page's start-up, so one round trip each adds up.
import { GetWorkspace, LoadConfig, OpenFolder } from '../bindings/filemanager';
import { GetStartupFile, NotesServiceUrl } from '../bindings/main';
import { setNotesServiceAddress } from '../cloud/api';
import { restoreCloudSession } from '../cloud/client';
import { openEntry } from '../explorer/actions';
import { extensionOf, lastSegment } from '../paths';
import { eventsConnected } from '../bridge/transport';
import { docModeFlag, uiSettings, workspacePath } from '../stores/app_state';
import { rememberTabs, restoreTabs } from './remembered_tabs';
import { warnIfImagesUnserved } from './image_server_notice';
import { publishRectsOnRequest } from './test_rects';

export async function startPage(): Promise<void> {
  publishRectsOnRequest();
  // The login is restored beside the rest: a first start's folder dialog must not hold it up.
  const cloudLogin = restoreCloudLogin();
  const config = ask(LoadConfig);
  const knownWorkspace = ask(GetWorkspace);
  const startupFile = ask(GetStartupFile);
  try {
    const cfg = await config;
    uiSettings.set({
      fontSize: cfg.fontSize || 14,
      showPreview: cfg.showPreview,
      showToc: cfg.showToc,
      sidebarWidth: cfg.sidebarWidth || 260,
      showSidebar: true,
      docMode: cfg.docMode,
    });
    docModeFlag.set(cfg.docMode);
  } catch {
    // keep the defaults
  }
  try {
    let workspace = await knownWorkspace;
    if (!workspace) {
      // In browser mode the folder dialog is shown by this page, which the backend reaches by events.
      await eventsConnected();
      workspace = await OpenFolder();
    }
    if (workspace) workspacePath.set(workspace);
    void warnIfImagesUnserved();
  } catch {
    // no workspace: the welcome screen offers to open one
  }
  await restoreTabs();
  rememberTabs();
  try {
    const file = await startupFile;
    if (file) {
      const name = lastSegment(file);
      await openEntry(file, name, extensionOf(name));
    }
  } catch {
    // nothing to open
  }
  await cloudLogin;
}

/** Asks the backend now; the answer, or its failure, is taken later. */
function ask<T>(question: () => Promise<T>): Promise<T> {
  const answer = Promise.resolve().then(question);
  answer.catch(() => {});
  return answer;
}

async function restoreCloudLogin(): Promise<void> {
  try {
    setNotesServiceAddress(await NotesServiceUrl());
    await restoreCloudSession();
  } catch {
    // not logged in: the cloud view offers the login
  }
}
