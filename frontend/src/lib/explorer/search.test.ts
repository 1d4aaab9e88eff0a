import { describe, expect, it } from 'vitest';
import type { FileEntry } from '../bridge/records';
import { searchFiles } from './search';

function file(path: string, isDir = false): FileEntry {
  const name = path.slice(path.lastIndexOf('/') + 1);
  const dot = name.lastIndexOf('.');
  return { name, path, isDir, size: 0, modTime: '', extension: isDir || dot < 0 ? '' : name.slice(dot) };
}

/** A listing function over a map of folder -> entries, recording which folders were listed. */
function fakeTree(tree: Record<string, FileEntry[]>) {
  const listed: string[] = [];
  const list = async (path: string) => {
    listed.push(path);
    if (!(path in tree)) throw new Error('no such folder');
    return tree[path];
  };
  return { list, listed };
}

describe('searchFiles', () => {
  it('matches names case-insensitively, folders included, depth first in listing order', async () => {
    const { list } = fakeTree({
      '/w': [file('/w/Notes', true), file('/w/notes.md')],
      '/w/Notes': [file('/w/Notes/old-NOTES.txt'), file('/w/Notes/other.md')],
    });
    const results = await searchFiles('/w', 'notes', list);
    expect(results.map((r) => r.file)).toEqual(['/w/Notes', '/w/Notes/old-NOTES.txt', '/w/notes.md']);
    expect(results[1]).toEqual({
      file: '/w/Notes/old-NOTES.txt',
      fileName: 'old-NOTES.txt',
      isDir: false,
      extension: '.txt',
    });
  });

  it('lists folders eight levels down but no deeper', async () => {
    const tree: Record<string, FileEntry[]> = {};
    let folder = '/w';
    for (let depth = 0; depth <= 9; depth++) {
      const sub = `${folder}/d${depth + 1}`;
      tree[folder] = [file(`${folder}/hit${depth}.md`), file(sub, true)];
      folder = sub;
    }
    const { list, listed } = fakeTree(tree);
    const names = (await searchFiles('/w', 'hit', list)).map((r) => r.fileName);
    expect(names).toEqual([
      'hit0.md',
      'hit1.md',
      'hit2.md',
      'hit3.md',
      'hit4.md',
      'hit5.md',
      'hit6.md',
      'hit7.md',
      'hit8.md',
    ]);
    expect(listed).toHaveLength(9);
  });

  it('stops at 301 results and skips folders that fail to list', async () => {
    const many = Array.from({ length: 500 }, (_, i) => file(`/w/a/m${i}.md`));
    const { list, listed } = fakeTree({
      '/w': [file('/w/broken', true), file('/w/a', true), file('/w/b', true)],
      '/w/a': many,
    });
    const results = await searchFiles('/w', 'm', list);
    expect(results).toHaveLength(301);
    expect(listed).toEqual(['/w', '/w/broken', '/w/a']);
  });
});
