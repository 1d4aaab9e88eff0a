// Closing a tab from its close button: a modified tab asks whether to save first.
import { WriteFile } from '../bindings/filemanager';
import { saveCloudNote } from '../cloud/client';
import type { TabRecord } from '../stores/app_state';
import { closeTab, markTabSaved } from '../stores/tabs';
import { toastFailure } from '../stores/toasts';

export const askToSave = {
  confirm: (message: string): boolean => window.confirm(message),
};

/** OK saves and closes (a failed save keeps the tab); Cancel closes without saving. */
export async function closeTabAsking(tab: TabRecord): Promise<void> {
  if (tab.modified && askToSave.confirm(`"${tab.name}"有未保存的修改，是否保存？`)) {
    try {
      if (tab.source === 'cloud') {
        if (tab.noteId !== null) await saveCloudNote(tab.noteId, tab.name, tab.content);
      } else {
        await WriteFile(tab.path, tab.content);
      }
      markTabSaved(tab.path);
    } catch (error) {
      toastFailure(error, '保存失败');
      return;
    }
  }
  closeTab(tab.path);
}
