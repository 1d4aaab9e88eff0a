import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { FileEntry } from '../bridge/records';

const backend = vi.hoisted(() => ({ ListDir: vi.fn(), ListDirDocMode: vi.fn(), SaveConfig: vi.fn() }));
vi.mock('../bindings/filemanager', () => backend);

import { dirCache, docModeFlag, rootEntries, toastList, treeVersion } from './app_state';
import { clearDirCache, getCachedDir, invalidateDir, loadDir, loadRoot, refreshDir } from './dir_cache';

const entry = (name: string): FileEntry => ({
  name,
  path: `/w/${name}`,
  isDir: false,
  size: 1,
  modTime: '2024-01-01T00:00:00Z',
  extension: '.md',
});

beforeEach(() => {
  vi.clearAllMocks();
  clearDirCache();
  docModeFlag.set(false);
  toastList.set([]);
});

describe('directory cache', () => {
  it('lists the root by the document-mode flag, caches it and counts the change', async () => {
    backend.ListDir.mockResolvedValue([entry('a.md')]);
    backend.ListDirDocMode.mockResolvedValue([entry('doc.md')]);
    const before = treeVersion.get();
    await loadRoot('/w');
    expect(rootEntries.get().map((e) => e.name)).toEqual(['a.md']);
    docModeFlag.set(true);
    await loadRoot('/w');
    expect(rootEntries.get().map((e) => e.name)).toEqual(['doc.md']);
    expect(getCachedDir('/w')).toBe(rootEntries.get());
    expect(treeVersion.get()).toBe(before + 2);
  });

  it('an empty root path clears the tree without calling the service', async () => {
    rootEntries.set([entry('x')]);
    await loadRoot('');
    expect(rootEntries.get()).toEqual([]);
    expect(backend.ListDir).not.toHaveBeenCalled();
  });

  it('a failed root listing is reported and empties the tree but keeps the cache', async () => {
    dirCache.set('/w', [entry('old')]);
    backend.ListDir.mockRejectedValue(new Error('open /w: permission denied'));
    await loadRoot('/w');
    expect(rootEntries.get()).toEqual([]);
    expect(getCachedDir('/w')?.[0].name).toBe('old');
    expect(toastList.get()[0]).toMatchObject({
      message: '读取文件夹失败: open /w: permission denied',
      type: 'error',
    });
  });

  it('refresh shows a new listing at once; a failed one keeps the old listing and the version', async () => {
    backend.ListDir.mockResolvedValueOnce([entry('new')]);
    await refreshDir('/w', '/w');
    expect(rootEntries.get().map((e) => e.name)).toEqual(['new']);
    const version = treeVersion.get();
    backend.ListDir.mockRejectedValueOnce(new Error('gone'));
    expect((await refreshDir('/w', '/w')).map((e) => e.name)).toEqual(['new']);
    expect(treeVersion.get()).toBe(version);
    backend.ListDir.mockRejectedValueOnce(new Error('gone'));
    expect(await refreshDir('/w/never', '/w')).toEqual([]);
  });

  it('loadDir fails silently; invalidate and clear forget listings', async () => {
    backend.ListDir.mockRejectedValueOnce(new Error('x'));
    expect(await loadDir('/w/sub')).toEqual([]);
    expect(getCachedDir('/w/sub')).toBeUndefined();
    backend.ListDir.mockResolvedValueOnce(null);
    expect(await loadDir('/w/sub')).toEqual([]);
    invalidateDir('/w/sub');
    expect(getCachedDir('/w/sub')).toBeUndefined();
    expect(toastList.get()).toEqual([]);
  });
});
