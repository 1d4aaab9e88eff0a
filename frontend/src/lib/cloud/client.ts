// The cloud notes the page knows of and the logged-in user, and every operation on them. Drafts come
// first: a note with a draft opens from it, even when the service holds a newer text. Each note's text
// is saved on top of the revision it was opened at (drafts remember theirs), so a save that would drop
// another device's lines is refused by the service and comes back as a SaveConflict.
import { store } from '../stores/store';
import * as service from './api';
import { ServiceError, type CloudNote, type CloudUser, type NoteId } from './api';
import { decodeNoteContent, encodeNoteContent } from './content_codec';
import { draftKey, draftStore } from './draft_store';

export const cloudNotes = store<CloudNote[]>([]);
export const cloudUser = store<CloudUser | null>(null);

/** The service holds a newer revision of the note than the one the text was based on. */
export class SaveConflict extends Error {
  constructor(readonly revision: number) {
    super('云端笔记已在别处修改');
  }
}

/** The revision each open note's text is based on; 0 (unknown) makes the next save a conflict. */
const baseRevisions = new Map<NoteId, number>();

let loginKnown = false;
let restoring: Promise<CloudUser | null> | null = null;

async function hasDraft(id: NoteId): Promise<boolean> {
  try {
    return !!(await draftStore().getData(draftKey(id)));
  } catch {
    return false;
  }
}

function changeNote(id: NoteId, change: Partial<CloudNote>): void {
  cloudNotes.update((notes) => notes.map((n) => (n.id === id ? { ...n, ...change } : n)));
}

export async function reloadCloudNotes(): Promise<void> {
  let notes: CloudNote[];
  try {
    notes = await service.listNotes();
  } catch {
    cloudNotes.set([]);
    return;
  }
  const marked = await Promise.all(
    notes.map(async (n) => (n.type === 'folder' ? n : { ...n, hasDraft: await hasDraft(n.id) })),
  );
  cloudNotes.set(marked);
}

/** The service's text of the note, which becomes the base of its next save. */
export async function fetchCloudNote(id: NoteId): Promise<string> {
  const stored = await service.getNoteContent(id);
  baseRevisions.set(id, stored.revision);
  return decodeNoteContent(stored.content);
}

export async function loadCloudNote(id: NoteId): Promise<string> {
  try {
    const draft = await draftStore().getData(draftKey(id));
    if (draft?.value) {
      baseRevisions.set(id, draft.revision ?? 0);
      return draft.value;
    }
  } catch {
    // no draft store: the service's text
  }
  return fetchCloudNote(id);
}

/** Saves the text on top of `baseRevision` (by default the one it was opened at). */
export async function saveCloudNote(
  id: NoteId,
  title: string,
  text: string,
  baseRevision = baseRevisions.get(id) ?? 0,
): Promise<void> {
  const savedAt = new Date().toISOString();
  let revision: number;
  try {
    revision = await service.saveNote(id, title, await encodeNoteContent(text), baseRevision);
  } catch (error) {
    if (error instanceof ServiceError && error.status === 409) {
      throw new SaveConflict(Number((error.reply as { revision?: unknown } | null)?.revision ?? 0));
    }
    throw error;
  }
  baseRevisions.set(id, revision);
  await dropCloudDraft(id);
  changeNote(id, { title, updated_at: savedAt, revision });
}

/** Forgets the note's draft, once its text is saved or replaced by the service's. */
export async function dropCloudDraft(id: NoteId): Promise<void> {
  try {
    await draftStore().deleteData({ key: draftKey(id) });
  } catch {
    // No draft store, so no draft either.
  }
  changeNote(id, { hasDraft: false });
}

export async function saveCloudDraft(id: NoteId, text: string): Promise<void> {
  try {
    await draftStore().putData({ key: draftKey(id), value: text, revision: baseRevisions.get(id) ?? 0 });
    changeNote(id, { hasDraft: true });
  } catch {
    // A lost draft costs at most the edits since the last one; the tab still holds them.
  }
}

export async function createCloudNote(
  title = '未命名',
  type = 'note',
  parentId: NoteId | null = null,
): Promise<NoteId> {
  const id = await service.createNote(title, type, parentId);
  baseRevisions.set(id, 1); // a new note's empty text is its first revision
  await reloadCloudNotes();
  return id;
}

export async function renameCloudNote(id: NoteId, title: string): Promise<void> {
  await service.renameNote(id, title);
  await reloadCloudNotes();
}

export async function deleteCloudNote(id: NoteId): Promise<void> {
  await service.deleteNote(id);
  cloudNotes.update((notes) => notes.filter((n) => n.id !== id));
}

export async function moveCloudNote(id: NoteId, parentId: NoteId | null): Promise<void> {
  await service.moveNote(id, parentId);
  await reloadCloudNotes();
}

/** Who is logged in: asked of the service once per page life, answered from memory afterwards. */
export function restoreCloudSession(): Promise<CloudUser | null> {
  if (loginKnown) return Promise.resolve(cloudUser.get());
  restoring ??= service
    .getMe()
    .catch(() => null)
    .then((user) => {
      // A login or logout that finished meanwhile is newer than this answer.
      if (!loginKnown) {
        cloudUser.set(user);
        loginKnown = true;
      }
      return cloudUser.get();
    });
  return restoring;
}

export function setCloudUser(user: CloudUser | null | undefined): void {
  cloudUser.set(user || null);
  loginKnown = true;
}

export async function cloudLogout(): Promise<void> {
  try {
    await service.logout();
  } catch {
    // The session ends on this side either way.
  }
  setCloudUser(null);
}
