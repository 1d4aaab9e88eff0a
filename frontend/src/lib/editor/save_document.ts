// Saving the editor's text to its file. The images index learns of newly linked images afterwards; a
// failure there is harmless (the gallery's refresh recounts everything).
import { ScanFileImageRefs, WriteFile } from '../bindings/filemanager';
import { saveCloudText, type SaveOutcome } from '../cloud/save_conflict';
import type { TabRecord } from '../stores/app_state';
import { markTabSaved, setTabContent } from '../stores/tabs';
import { toastFailure, toastSuccess } from '../stores/toasts';
import { tabKind } from './tab_kind';

/** Writes a tab's text where it belongs (its file, or its cloud note) and clears its mark; throws on
 *  failure. A cloud note saved elsewhere meanwhile asks the user first; "kept" leaves the tab modified. */
export async function storeTab(tab: TabRecord, text: string): Promise<SaveOutcome> {
  let outcome: SaveOutcome = { kind: 'saved' };
  if (tab.source === 'cloud') {
    if (tab.noteId === null) return { kind: 'kept' };
    outcome = await saveCloudText(tab.noteId, tab.name, text);
    if (outcome.kind === 'kept') return outcome;
    if (outcome.kind === 'replaced') setTabContent(tab.path, outcome.text);
  } else {
    await WriteFile(tab.path, text);
  }
  markTabSaved(tab.path);
  return outcome;
}

/** Saves from the editor; a failure is shown and leaves the tab modified. When a cloud conflict ends with
 *  the service's text in the tab, returns that text for the editor to show. */
export async function saveDocument(tab: TabRecord, text: string): Promise<string | void> {
  if (tabKind(tab.extension) === 'image') return;
  if (tab.source === 'cloud' && tab.noteId === null) return;
  const cloud = tab.source === 'cloud';
  let outcome: SaveOutcome;
  try {
    outcome = await storeTab(tab, text);
  } catch (error) {
    toastFailure(error, cloud ? '云端保存失败' : '保存失败');
    return;
  }
  if (outcome.kind === 'kept') return;
  if (outcome.kind === 'replaced') {
    toastSuccess(outcome.note);
    return outcome.text;
  }
  toastSuccess(cloud ? '已同步到云端' : '已保存');
  if (cloud) return;
  try {
    await ScanFileImageRefs(tab.path, text);
  } catch {
    // See above.
  }
}
