// The pane's view of the note list: a tree of folders and notes, or a flat search result.
import type { CloudNote, NoteId } from './api';

export interface CloudNode {
  path: string;
  name: string;
  isDir: boolean;
  extension: string;
  id: NoteId;
  type: string;
  hasDraft: boolean | undefined;
  updated_at?: string;
  children: CloudNode[];
}

export const cloudPath = (id: NoteId) => `cloud://${id}`;

function nodeFor(note: CloudNote, inSearch: boolean): CloudNode {
  const isDir = note.type === 'folder';
  const node: CloudNode = {
    path: cloudPath(note.id),
    name: note.title || '未命名',
    isDir,
    extension: isDir && !inSearch ? '' : '.md',
    id: note.id,
    type: note.type,
    hasDraft: note.hasDraft,
    children: [],
  };
  if (!inSearch) node.updated_at = note.updated_at;
  return node;
}

function time(node: CloudNode): number {
  const t = Date.parse(node.updated_at ?? '');
  return Number.isNaN(t) ? -Infinity : t;
}

function sortLevel(nodes: CloudNode[]): void {
  // Array.prototype.sort is stable, so equal nodes keep the list's order.
  nodes.sort((a, b) => Number(b.isDir) - Number(a.isDir) || time(b) - time(a));
  for (const node of nodes) sortLevel(node.children);
}

export function buildCloudTree(notes: CloudNote[]): CloudNode[] {
  const byId = new Map<NoteId, CloudNode>();
  for (const note of notes) byId.set(note.id, nodeFor(note, false));
  const roots: CloudNode[] = [];
  for (const note of notes) {
    const node = byId.get(note.id) as CloudNode;
    const parent = note.parent_id === null ? undefined : byId.get(note.parent_id);
    // A note naming itself as parent would vanish from the tree; it shows at the top level instead.
    if (parent && parent !== node) parent.children.push(node);
    else roots.push(node);
  }
  sortLevel(roots);
  return roots;
}

export function searchCloudNotes(notes: CloudNote[], query: string): CloudNode[] {
  const needle = query.toLowerCase();
  return notes.filter((n) => !!n.title && n.title.toLowerCase().includes(needle)).map((n) => nodeFor(n, true));
}

/** The title of a new note: its local creation time as 14 digits, year to second. */
export function newNoteTitle(now: Date): string {
  const two = (n: number) => String(n).padStart(2, '0');
  return (
    String(now.getFullYear()).padStart(4, '0') +
    two(now.getMonth() + 1) +
    two(now.getDate()) +
    two(now.getHours()) +
    two(now.getMinutes()) +
    two(now.getSeconds())
  );
}
