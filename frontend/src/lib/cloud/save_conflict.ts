// Saving a cloud note that another device saved meanwhile: the user chooses what becomes of the two
// texts, and nothing is dropped without being asked.
import { askWithButtons } from '../dialogs/page_dialogs';
import type { NoteId } from './api';
import { cloudNotes, createCloudNote, dropCloudDraft, fetchCloudNote, SaveConflict, saveCloudNote } from './client';

export const KEEP_MINE = '保留我的';
export const TAKE_THEIRS = '采用云端的';
export const KEEP_BOTH = '两者都保留';
const CANCEL = '取消';

/** The question, replaceable in tests; resolves with the label of the answer chosen. */
export const conflictQuestion = { ask: askWithButtons };

/** What became of the text: saved; replaced by the service's text (`note` tells the user why); or kept unsaved. */
export type SaveOutcome = { kind: 'saved' } | { kind: 'replaced'; text: string; note: string } | { kind: 'kept' };

function question(title: string): string {
  return (
    `“${title}”在别处已有新的保存。\n` +
    `${KEEP_MINE}：用这里的内容覆盖云端。\n` +
    `${TAKE_THEIRS}：放弃这里的修改，载入云端的内容。\n` +
    `${KEEP_BOTH}：这里的内容另存为一篇新笔记，此处载入云端的内容。`
  );
}

async function saveAsNewNote(id: NoteId, title: string, text: string): Promise<string> {
  const parent = cloudNotes.get().find((n) => n.id === id)?.parent_id ?? null;
  const copyTitle = `${title}（本机）`;
  const copy = await createCloudNote(copyTitle, 'note', parent);
  await saveCloudNote(copy, copyTitle, text);
  return copyTitle;
}

/** Saves the note's text, asking the user when the service holds a newer revision than the text's base. */
export async function saveCloudText(id: NoteId, title: string, text: string): Promise<SaveOutcome> {
  let base: number | undefined;
  for (;;) {
    try {
      await saveCloudNote(id, title, text, base);
      return { kind: 'saved' };
    } catch (error) {
      if (!(error instanceof SaveConflict)) throw error;
      const choice = await conflictQuestion.ask(
        '云端笔记有冲突',
        question(title),
        [KEEP_MINE, TAKE_THEIRS, KEEP_BOTH, CANCEL],
        3,
      );
      if (choice === KEEP_MINE) {
        base = error.revision;
        continue;
      }
      if (choice !== TAKE_THEIRS && choice !== KEEP_BOTH) return { kind: 'kept' };
      const note =
        choice === KEEP_BOTH ? `这里的内容已另存为“${await saveAsNewNote(id, title, text)}”` : '已载入云端的内容';
      const theirs = await fetchCloudNote(id);
      await dropCloudDraft(id);
      return { kind: 'replaced', text: theirs, note };
    }
  }
}
