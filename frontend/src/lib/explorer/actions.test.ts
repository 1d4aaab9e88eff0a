import { beforeEach, describe, expect, it, vi } from 'vitest';

const backend = vi.hoisted(() => ({
  CreateFile: vi.fn(),
  CreateFolder: vi.fn(),
  Delete: vi.fn(),
  GetFileInfo: vi.fn(async () => ({ isDir: false })),
  ListDir: vi.fn(async (_path: string) => [] as unknown[]),
  ListDirDocMode: vi.fn(async () => []),
  OpenFolder: vi.fn(),
  OpenInExplorer: vi.fn(),
  ReadFile: vi.fn(),
  Rename: vi.fn(),
  SaveConfig: vi.fn(),
}));
vi.mock('../bindings/filemanager', () => backend);

import { activeTabPath, expandedFolders, openTabs, toastList, workspacePath } from '../stores/app_state';
import { closeAllTabs, openTab } from '../stores/tabs';
import { ask } from '../dialogs/ask';
import { moveEntry, openEntry, runMenuAction } from './actions';

const messages = () => toastList.get().map((t) => t.message);

beforeEach(() => {
  vi.clearAllMocks();
  workspacePath.set('/w');
  toastList.set([]);
  expandedFolders.set(new Set());
  closeAllTabs();
});

describe('moveEntry', () => {
  it('refuses a folder into its own subfolder and ignores empty or unchanged moves', async () => {
    await moveEntry('/w/A', '/w/A/B');
    expect(messages()).toEqual(['不能把文件夹移到它自己的子文件夹中']);
    await moveEntry('', '/w');
    await moveEntry('/w/A', '/w/A');
    await moveEntry('/w/a.md', '/w');
    expect(backend.Rename).not.toHaveBeenCalled();
  });

  it('moves into the folder and relists both ends', async () => {
    await moveEntry('/w/x/a.md', '/w/AB');
    expect(backend.Rename).toHaveBeenCalledWith('/w/x/a.md', '/w/AB/a.md');
    expect(messages()).toEqual(['已移动到 AB']);
    expect(backend.ListDir.mock.calls.map((c) => c[0])).toEqual(['/w/x', '/w/AB']);
  });

  it('reports a failed move with its prefix', async () => {
    backend.Rename.mockRejectedValueOnce(new Error('rename failed'));
    await moveEntry('/w/a.md', '/w/B');
    expect(messages()).toEqual(['移动失败: rename failed']);
  });
});

describe('context-menu actions', () => {
  it.each([
    ['notes', 'notes.md', '.md'],
    ['data.JSON', 'data.JSON', '.json'],
    ['.env', '.env.md', '.md'],
  ])('new file typed %s is created as %s', async (typed, name, extension) => {
    vi.spyOn(ask, 'prompt').mockResolvedValue(typed);
    await runMenuAction('newFile', '/w/dir');
    expect(backend.CreateFile).toHaveBeenCalledWith('/w/dir/' + name);
    expect(openTabs.get().at(-1)).toMatchObject({ path: '/w/dir/' + name, name, extension });
    expect(expandedFolders.get().has('/w/dir')).toBe(true);
  });

  it('rename to the same name, or a cancelled prompt, calls nothing', async () => {
    const prompt = vi.spyOn(ask, 'prompt').mockResolvedValueOnce('a.md').mockResolvedValueOnce(null);
    await runMenuAction('rename', '/w/a.md');
    await runMenuAction('rename', '/w/a.md');
    expect(prompt).toHaveBeenCalledWith('新名称:', 'a.md');
    expect(backend.Rename).not.toHaveBeenCalled();
  });

  it('delete asks first and reports failures with "操作失败"', async () => {
    const confirm = vi.spyOn(ask, 'confirm').mockResolvedValueOnce(false).mockResolvedValueOnce(true);
    await runMenuAction('delete', '/w/a.md');
    expect(backend.Delete).not.toHaveBeenCalled();
    backend.Delete.mockRejectedValueOnce(new Error('remove /w/a.md: busy'));
    await runMenuAction('delete', '/w/a.md');
    expect(confirm).toHaveBeenCalledWith('确定将 "a.md" 移到回收站吗?');
    expect(messages()).toEqual(['操作失败: remove /w/a.md: busy']);
  });
});

describe('openEntry', () => {
  it('opens images without reading, text by reading, other files not at all', async () => {
    backend.ReadFile.mockResolvedValue('text');
    await openEntry('/w/p.png', 'p.png', '.png');
    await openEntry('/w/doc.pdf', 'doc.pdf', '.pdf');
    await openEntry('/w/README', 'README', '');
    expect(backend.ReadFile).toHaveBeenCalledTimes(1);
    expect(openTabs.get().map((t) => [t.path, t.content])).toEqual([
      ['/w/p.png', ''],
      ['/w/README', 'text'],
    ]);
    expect(activeTabPath.get()).toBe('/w/README');
  });
});

describe('open tabs through renames, moves and deletions', () => {
  it('a renamed or moved entry takes its tabs along; a failed move leaves them', async () => {
    openTab('/w/dir/a.md', 'a.md', 'a', '.md');
    vi.spyOn(ask, 'prompt').mockResolvedValueOnce('renamed');
    await runMenuAction('rename', '/w/dir');
    expect(openTabs.get()[0]).toMatchObject({ path: '/w/renamed/a.md', name: 'a.md' });
    await moveEntry('/w/renamed/a.md', '/w/B');
    expect(openTabs.get()[0].path).toBe('/w/B/a.md');
    backend.Rename.mockRejectedValueOnce(new Error('rename failed'));
    await moveEntry('/w/B/a.md', '/w/C');
    expect(openTabs.get()[0].path).toBe('/w/B/a.md');
  });

  it('deleting a folder keeps its text tabs, unsaved, with a notice, and closes its image tabs', async () => {
    openTab('/w/dir/a.md', 'a.md', 'a', '.md');
    openTab('/w/dir/p.png', 'p.png', '', '.png');
    openTab('/w/other.md', 'other.md', 'o', '.md');
    vi.spyOn(ask, 'confirm').mockResolvedValueOnce(true);
    await runMenuAction('delete', '/w/dir');
    expect(openTabs.get().map((t) => [t.path, t.content, t.modified])).toEqual([
      ['/w/dir/a.md', 'a', true],
      ['/w/other.md', 'o', false],
    ]);
    expect(toastList.get().map((t) => [t.type, t.message])).toContainEqual([
      'warning',
      '文件已删除，标签页中的内容尚未保存：a.md',
    ]);
  });
});
