// Saving the editor's text to its file. The images index learns of newly linked images afterwards; a
// failure there is harmless (the gallery's refresh recounts everything).
import { ScanFileImageRefs, WriteFile } from '../bindings/filemanager';
import { saveCloudText } from '../cloud/save_conflict';
import type { TabRecord } from '../stores/app_state';
import { markTabSaved, setTabContent } from '../stores/tabs';
import { toastFailure, toastSuccess } from '../stores/toasts';
import { tabKind } from './tab_kind';

/** Saves the text; when a cloud conflict ends with the service's text in the tab, that text. */
export async function saveDocument(tab: TabRecord, text: string): Promise<string | void> {
  if (tabKind(tab.extension) === 'image') return;
  if (tab.source === 'cloud') return saveCloudTab(tab, text);
  try {
    await WriteFile(tab.path, text);
  } catch (error) {
    toastFailure(error, '保存失败');
    return;
  }
  markTabSaved(tab.path);
  toastSuccess('已保存');
  try {
    await ScanFileImageRefs(tab.path, text);
  } catch {
    // See above.
  }
}

async function saveCloudTab(tab: TabRecord, text: string): Promise<string | void> {
  if (tab.noteId === null) return;
  let outcome;
  try {
    outcome = await saveCloudText(tab.noteId, tab.name, text);
  } catch (error) {
    toastFailure(error, '云端保存失败');
    return;
  }
  if (outcome.kind === 'kept') return;
  if (outcome.kind === 'replaced') setTabContent(tab.path, outcome.text);
  markTabSaved(tab.path);
  toastSuccess(outcome.kind === 'replaced' ? outcome.note : '已同步到云端');
  if (outcome.kind === 'replaced') return outcome.text;
}
