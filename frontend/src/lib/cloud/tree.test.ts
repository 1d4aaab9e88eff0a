import { describe, expect, it } from 'vitest';
import type { CloudNote } from './api';
import { buildCloudTree, newNoteTitle, searchCloudNotes } from './tree';

const note = (id: number, title: string, type: string, parent: number | null, day: number): CloudNote => ({
  id,
  title,
  type,
  parent_id: parent,
  updated_at: `2024-05-${String(day).padStart(2, '0')}T08:00:00.000Z`,
});

describe('cloud tree', () => {
  const notes = [
    note(1, 'old note', 'note', null, 1),
    note(2, 'B folder', 'folder', null, 2),
    note(3, 'new note', 'note', null, 9),
    note(4, 'child old', 'note', 2, 3),
    note(5, 'orphan', 'note', 99, 4),
    note(6, 'A folder', 'folder', null, 5),
    note(7, 'child new', 'note', 2, 8),
    note(8, 'sub', 'folder', 2, 1),
    note(9, '', 'note', null, 9),
  ];

  it('puts folders first and the newest first at every level; unknown parents mean the top level', () => {
    const tree = buildCloudTree(notes);
    expect(tree.map((n) => n.name)).toEqual(['A folder', 'B folder', 'new note', '未命名', 'orphan', 'old note']);
    expect(tree[1].children.map((n) => n.name)).toEqual(['sub', 'child new', 'child old']);
    expect(tree[1]).toMatchObject({ path: 'cloud://2', isDir: true, extension: '', type: 'folder' });
    expect(tree[2]).toMatchObject({ path: 'cloud://3', isDir: false, extension: '.md', id: 3 });
  });

  it('search gives a flat list in list order, folders included, untitled notes never', () => {
    const found = searchCloudNotes(
      [note(1, 'cabin', 'note', 2, 1), note(2, 'AB test', 'folder', null, 2), note(3, '', 'note', null, 3)],
      'ab',
    );
    expect(found.map((n) => [n.name, n.extension, n.children.length, 'updated_at' in n])).toEqual([
      ['cabin', '.md', 0, false],
      ['AB test', '.md', 0, false],
    ]);
    expect(searchCloudNotes(notes, '未命名')).toEqual([]);
  });

  it('titles a new note with its local time as 14 digits', () => {
    expect(newNoteTitle(new Date(2024, 4, 1, 8, 30, 5))).toBe('20240501083005');
    expect(newNoteTitle(new Date(2024, 11, 31, 23, 59, 59))).toBe('20241231235959');
  });
});
