// Closing tabs: the close button, the middle button, the tab menu and the close key all come here, and
// every modified tab is asked about once before it goes. Cancel keeps that tab and ends the whole close.
import { askWithButtons } from '../dialogs/page_dialogs';
import { storeTab } from '../editor/save_document';
import { flushUnreportedEdits } from '../editor/text_editor';
import { activeTabPath, openTabs, type TabRecord } from '../stores/app_state';
import { closeTab } from '../stores/tabs';
import { toastFailure } from '../stores/toasts';

export type CloseScope = 'this' | 'others' | 'right' | 'all';

export const SAVE = '保存';
export const DISCARD = '不保存';
export const CANCEL = '取消';

/** The paths a close of `scope` on the tab at `path` removes, left to right. */
export function tabsToClose(scope: CloseScope, path: string, tabs: TabRecord[]): string[] {
  const at = tabs.findIndex((t) => t.path === path);
  const paths = tabs.map((t) => t.path);
  if (scope === 'all') return paths;
  if (at < 0) return [];
  if (scope === 'this') return [path];
  if (scope === 'others') return paths.filter((p) => p !== path);
  return paths.slice(at + 1);
}

function askToSave(tab: TabRecord): Promise<string> {
  return askWithButtons('Penvara', `"${tab.name}"有未保存的修改，是否保存？`, [SAVE, DISCARD, CANCEL], 2);
}

/** Closes one tab, asking first when it is modified; false when it stays open. */
async function closeAsking(path: string): Promise<boolean> {
  const tab = openTabs.get().find((t) => t.path === path);
  if (!tab) return true;
  if (tab.modified) {
    const answer = await askToSave(tab);
    if (answer !== SAVE && answer !== DISCARD) return false;
    if (answer === SAVE) {
      try {
        if ((await storeTab(tab, tab.content)).kind === 'kept') return false;
      } catch (error) {
        toastFailure(error, '保存失败');
        return false;
      }
    }
  }
  closeTab(path);
  return true;
}

let closing = false;

/** Closes the tabs a scope names, stopping at the first that is kept; a close already asking is not doubled. */
export async function closeTabs(scope: CloseScope, path: string): Promise<void> {
  if (closing) return;
  closing = true;
  try {
    // Keystrokes not yet handed to their tab count as edits too.
    flushUnreportedEdits();
    for (const p of tabsToClose(scope, path, openTabs.get())) {
      if (!(await closeAsking(p))) return;
    }
    if (scope === 'others') activeTabPath.set(path);
  } finally {
    closing = false;
  }
}
