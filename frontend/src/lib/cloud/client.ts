// The cloud notes the page knows of and the logged-in user, and every operation on them. Drafts come
// first: a note with a draft opens from it, even when the service holds a newer text.
import { store } from '../stores/store';
import * as service from './api';
import type { CloudNote, CloudUser, NoteId } from './api';
import { decodeNoteContent, encodeNoteContent } from './content_codec';
import { draftKey, draftStore } from './draft_store';

export const cloudNotes = store<CloudNote[]>([]);
export const cloudUser = store<CloudUser | null>(null);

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

export async function loadCloudNote(id: NoteId): Promise<string> {
  try {
    const draft = await draftStore().getData(draftKey(id));
    if (draft?.value) return draft.value;
  } catch {
    // no draft store: the service's text
  }
  return decodeNoteContent(await service.getNoteContent(id));
}

export async function saveCloudNote(id: NoteId, title: string, text: string): Promise<void> {
  const savedAt = new Date().toISOString();
  await service.saveNote(id, title, await encodeNoteContent(text));
  await draftStore().deleteData({ key: draftKey(id) });
  changeNote(id, { title, updated_at: savedAt, hasDraft: false });
}

export async function saveCloudDraft(id: NoteId, text: string): Promise<void> {
  try {
    await draftStore().putData({ key: draftKey(id), value: text });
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
