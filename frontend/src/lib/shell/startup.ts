// The page's start-up: view settings first, so the first listing already uses the stored document mode,
// then the workspace, opening the folder dialog at once on a first start, then the file the program was
// started with. Every failure leaves defaults.
import { GetWorkspace, LoadConfig, OpenFolder } from '../bindings/filemanager';
import { GetStartupFile } from '../bindings/main';
import { openEntry } from '../explorer/actions';
import { extensionOf, lastSegment } from '../paths';
import { eventsConnected } from '../bridge/transport';
import { docModeFlag, uiSettings, workspacePath } from '../stores/app_state';

export async function startPage(): Promise<void> {
  try {
    const cfg = await LoadConfig();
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
    let workspace = await GetWorkspace();
    if (!workspace) {
      // In browser mode the folder dialog is shown by this page, which the backend reaches by events.
      await eventsConnected();
      workspace = await OpenFolder();
    }
    if (workspace) workspacePath.set(workspace);
  } catch {
    // no workspace: the welcome screen offers to open one
  }
  try {
    const file = await GetStartupFile();
    if (file) {
      const name = lastSegment(file);
      await openEntry(file, name, extensionOf(name));
    }
  } catch {
    // nothing to open
  }
}
