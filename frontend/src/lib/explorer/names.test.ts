import { beforeEach, describe, expect, it } from 'vitest';
import { activeTabPath, expandedFolders, workspacePath } from '../stores/app_state';
import { creationFolder, dateFileName } from './names';

describe('dateFileName', () => {
  it('writes YYMMDDHHMM.md from the local clock', () => {
    expect(dateFileName(new Date(2024, 5, 15, 14, 30))).toBe('2406151430.md');
    expect(dateFileName(new Date(2009, 0, 2, 3, 4))).toBe('0901020304.md');
  });
});

describe('creationFolder', () => {
  beforeEach(() => {
    workspacePath.set('/w');
    expandedFolders.set(new Set());
  });

  it.each([
    ['', [], '/w'],
    ['/w/x/note.md', [], '/w/x'],
    ['/w/x', ['/w/x'], '/w/x'],
    ['/top.md', [], '/w'],
    ['cloud://42', [], 'cloud:/'],
  ])('active %s (expanded %j) creates in %s', (active, expanded, folder) => {
    activeTabPath.set(active);
    expandedFolders.set(new Set(expanded));
    expect(creationFolder()).toBe(folder);
  });
});
