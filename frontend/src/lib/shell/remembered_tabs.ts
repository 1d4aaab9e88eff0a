// The open tabs outlive a restart: the workspace's local tabs, the active one and each cursor are kept in
// the page's local storage (the window's origin is stable across runs, and so is the served port's by
// default) and opened again at start. Files that are gone by then are left out with a notice.
import { FileExists, ReadFile } from '../bindings/filemanager';
import { cursorMoves, cursorOf, keepEditor } from '../editor/kept_editors';
import { tabKind } from '../editor/tab_kind';
import { newEditorState } from '../editor/text_editor';
import { ZOOM_START } from '../editor/text_commands';
import { extensionOf, lastSegment } from '../paths';
import { activeTabPath, openTabs, workspacePath } from '../stores/app_state';
import { openTab } from '../stores/tabs';
import { toastWarning } from '../stores/toasts';

export const STORAGE_KEY = 'penvara.openTabs';
const WRITE_DELAY_MS = 300;

export interface RememberedTabs {
  workspace: string;
  active: string;
  tabs: { path: string; cursor: number }[];
}

/** What the open tabs are now. */
export function currentTabs(): RememberedTabs {
  const tabs = openTabs.get().filter((t) => t.source === 'local');
  return {
    workspace: workspacePath.get(),
    active: activeTabPath.get(),
    tabs: tabs.map((t) => ({ path: t.path, cursor: cursorOf(t.path) ?? 0 })),
  };
}

/** The tabs last remembered, or null when nothing usable is stored. */
export function readRememberedTabs(): RememberedTabs | null {
  try {
    const value = JSON.parse(localStorage.getItem(STORAGE_KEY) ?? 'null');
    if (typeof value?.workspace !== 'string' || !Array.isArray(value.tabs)) return null;
    const tabs = value.tabs.filter((t: unknown) => {
      const tab = t as { path?: unknown; cursor?: unknown };
      return typeof tab?.path === 'string' && Number.isInteger(tab.cursor);
    });
    return { workspace: value.workspace, active: String(value.active ?? ''), tabs };
  } catch {
    return null;
  }
}

/** Opens one remembered tab; false when its file is gone or cannot be read. */
async function reopen(path: string, cursor: number): Promise<boolean> {
  const name = lastSegment(path);
  const extension = extensionOf(name);
  try {
    if (tabKind(extension) === 'image') {
      if (!(await FileExists(path))) return false;
      openTab(path, name, '', extension);
      return true;
    }
    const content = await ReadFile(path);
    openTab(path, name, content, extension);
    keepEditor(path, { state: newEditorState(content, ZOOM_START, cursor), scroll: null, zoom: ZOOM_START });
    return true;
  } catch {
    return false;
  }
}

/** Opens the tabs remembered for this workspace, the active one active again. */
export async function restoreTabs(): Promise<void> {
  const remembered = readRememberedTabs();
  if (!remembered || remembered.workspace !== workspacePath.get()) return;
  const missing: string[] = [];
  for (const { path, cursor } of remembered.tabs) {
    if (!(await reopen(path, cursor))) missing.push(lastSegment(path));
  }
  if (openTabs.get().some((t) => t.path === remembered.active)) activeTabPath.set(remembered.active);
  if (missing.length > 0) toastWarning(`上次打开的文件已不存在，未恢复：${missing.join('、')}`);
}

/** Keeps the stored tabs up to date from now on. */
export function rememberTabs(): void {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const write = () => {
    clearTimeout(timer);
    timer = undefined;
    try {
      localStorage.setItem(STORAGE_KEY, JSON.stringify(currentTabs()));
    } catch {
      // Storage full or refused: the tabs are simply not remembered.
    }
  };
  const soon = () => {
    clearTimeout(timer);
    timer = setTimeout(write, WRITE_DELAY_MS);
  };
  openTabs.subscribe(soon);
  activeTabPath.subscribe(soon);
  cursorMoves.subscribe(soon);
  window.addEventListener('pagehide', write);
}
