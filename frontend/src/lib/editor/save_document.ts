// Saving the editor's text to its file. The images index learns of newly linked images afterwards; a
// failure there is harmless (the gallery's refresh recounts everything).
import { ScanFileImageRefs, WriteFile } from '../bindings/filemanager';
import { saveCloudNote } from '../cloud/client';
import type { TabRecord } from '../stores/app_state';
import { markTabSaved } from '../stores/tabs';
import { toastFailure, toastSuccess } from '../stores/toasts';
import { tabKind } from './tab_kind';

/** Writes a tab's text where it belongs (its file, or its cloud note) and clears its mark; throws on failure. */
export async function storeTab(tab: TabRecord, text: string): Promise<void> {
  if (tab.source === 'cloud') {
    if (tab.noteId !== null) await saveCloudNote(tab.noteId, tab.name, text);
  } else {
    await WriteFile(tab.path, text);
  }
  markTabSaved(tab.path);
}

/** Saves from the editor; a failure is shown and leaves the tab modified. */
export async function saveDocument(tab: TabRecord, text: string): Promise<void> {
  if (tabKind(tab.extension) === 'image') return;
  if (tab.source === 'cloud' && tab.noteId === null) return;
  const cloud = tab.source === 'cloud';
  try {
    await storeTab(tab, text);
  } catch (error) {
    toastFailure(error, cloud ? '云端保存失败' : '保存失败');
    return;
  }
  toastSuccess(cloud ? '已同步到云端' : '已保存');
  if (cloud) return;
  try {
    await ScanFileImageRefs(tab.path, text);
  } catch {
    // See above.
  }
}
