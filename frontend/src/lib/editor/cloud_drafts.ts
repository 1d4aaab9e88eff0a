// Drafts of an open cloud note: every 5 s while its editor exists and once when the editor goes, the
// unsaved text is kept in the browser's database, so a crash or a tab closed without saving loses nothing.
import { saveCloudDraft } from '../cloud/client';
import { openTabs, type TabRecord } from '../stores/app_state';

export const DRAFT_INTERVAL_MS = 5000;

/** Starts keeping drafts of the tab at path; the returned stop writes the last one from currentText(). */
export function keepCloudDrafts(path: string, currentText: () => string): () => void {
  // The last record seen: a tab closed without saving is already gone from the list when its editor goes.
  let last: TabRecord | undefined;
  const unsubscribe = openTabs.subscribe((tabs) => {
    last = tabs.find((t) => t.path === path) ?? last;
  });
  const write = (text: string) => {
    if (last?.source !== 'cloud' || last.noteId === null) return;
    if (last.modified || text !== last.content) void saveCloudDraft(last.noteId, text);
  };
  const timer = setInterval(() => write(last?.content ?? ''), DRAFT_INTERVAL_MS);
  return () => {
    clearInterval(timer);
    unsubscribe();
    write(currentText());
  };
}
