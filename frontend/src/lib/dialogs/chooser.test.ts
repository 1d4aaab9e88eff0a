import { describe, expect, it } from 'vitest';
import type { FileEntry } from '../bridge/records';
import { listChoices, matchesFilter, parentFolder } from './chooser';

const entry = (path: string, isDir: boolean): FileEntry => ({
  name: path.slice(path.lastIndexOf('/') + 1),
  path,
  isDir,
  size: 0,
  modTime: '',
  extension: '',
});
const listing = async () => [entry('/home/u/docs', true), entry('/home/u/a.md', false)];

describe('path chooser', () => {
  it('offers the folder above, then folders, and files unless a folder is wanted', async () => {
    expect((await listChoices('/home/u', 'open', listing)).map((c) => c.name)).toEqual(['..', 'docs', 'a.md']);
    expect((await listChoices('/home/u', 'folder', listing)).map((c) => c.path)).toEqual(['/home', '/home/u/docs']);
    expect((await listChoices('/', 'folder', async () => null)).length).toBe(0);
  });

  it('goes up to the root and stays there', () => {
    expect(parentFolder('/home/u')).toBe('/home');
    expect(parentFolder('/home')).toBe('/');
    expect(parentFolder('/')).toBe('/');
  });

  it.each([
    ['paper.docx', ['*.docx'], true],
    ['PAPER.DOCX', ['*.docx'], true],
    ['paper.docx.bak', ['*.docx'], false],
    ['page.htm', ['*.html', '*.htm'], true],
    ['a+b (1).html', ['*.html'], true],
    ['xhtml', ['*.html'], false],
    ['notes.md', ['note?.md'], true],
  ])('%s against %j: %s', (name, patterns, expected) => {
    expect(matchesFilter(name, patterns)).toBe(expected);
  });
});
