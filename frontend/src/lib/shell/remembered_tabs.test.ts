// @vitest-environment jsdom
import { beforeEach, describe, expect, it, vi } from 'vitest';

const backend = vi.hoisted(() => ({ ReadFile: vi.fn(), FileExists: vi.fn() }));
vi.mock('../bindings/filemanager', () => backend);

import { cursorOf } from '../editor/kept_editors';
import { activeTabPath, openTabs, toastList, workspacePath } from '../stores/app_state';
import { closeAllTabs, openTab } from '../stores/tabs';
import { currentTabs, restoreTabs, STORAGE_KEY } from './remembered_tabs';

const files: Record<string, string> = { '/w/a.md': 'alpha\nbeta', '/w/b.txt': 'bee' };

beforeEach(() => {
  vi.clearAllMocks();
  closeAllTabs();
  toastList.set([]);
  workspacePath.set('/w');
  localStorage.clear();
  backend.ReadFile.mockImplementation(async (path: string) => {
    if (path in files) return files[path];
    throw new Error(`open ${path}: no such file or directory`);
  });
  backend.FileExists.mockImplementation(async (path: string) => path === '/w/p.png');
});

const remember = (value: unknown) => localStorage.setItem(STORAGE_KEY, JSON.stringify(value));

describe('restoring the tabs of the last run', () => {
  it('opens the same files in order, the active one active, each at its cursor; gone files are named once', async () => {
    remember({
      workspace: '/w',
      active: '/w/b.txt',
      tabs: [
        { path: '/w/a.md', cursor: 8 },
        { path: '/w/gone.md', cursor: 0 },
        { path: '/w/p.png', cursor: 0 },
        { path: '/w/b.txt', cursor: 99 },
        { path: '/w/gone.png', cursor: 0 },
      ],
    });
    await restoreTabs();
    expect(openTabs.get().map((t) => [t.path, t.content, t.modified])).toEqual([
      ['/w/a.md', 'alpha\nbeta', false],
      ['/w/p.png', '', false],
      ['/w/b.txt', 'bee', false],
    ]);
    expect(activeTabPath.get()).toBe('/w/b.txt');
    expect([cursorOf('/w/a.md'), cursorOf('/w/b.txt')]).toEqual([8, 3]);
    expect(toastList.get().map((t) => [t.type, t.message])).toEqual([
      ['warning', '上次打开的文件已不存在，未恢复：gone.md、gone.png'],
    ]);
    // What is remembered next is what was restored.
    expect(currentTabs()).toEqual({
      workspace: '/w',
      active: '/w/b.txt',
      tabs: [
        { path: '/w/a.md', cursor: 8 },
        { path: '/w/p.png', cursor: 0 },
        { path: '/w/b.txt', cursor: 3 },
      ],
    });
  });

  it.each([
    [
      'another workspace',
      JSON.stringify({ workspace: '/elsewhere', active: '', tabs: [{ path: '/w/a.md', cursor: 0 }] }),
    ],
    ['nothing stored', null],
    ['unreadable storage', '{not json'],
    ['entries of the wrong shape', JSON.stringify({ workspace: '/w', tabs: [{ path: 3 }, 'x', null] })],
  ])('opens nothing for %s', async (_, stored) => {
    if (stored !== null) localStorage.setItem(STORAGE_KEY, stored);
    await restoreTabs();
    expect(openTabs.get()).toEqual([]);
    expect(toastList.get()).toEqual([]);
  });

  it('leaves cloud notes out of what is remembered', () => {
    openTab('/w/a.md', 'a.md', 'alpha', '.md');
    openTab('cloud:1', 'Note', 'n', '.md', 'cloud', 1);
    expect(currentTabs().tabs).toEqual([{ path: '/w/a.md', cursor: 0 }]);
  });
});
