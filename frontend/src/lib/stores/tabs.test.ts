import { beforeEach, describe, expect, it } from 'vitest';
import { activeTabPath, openTabs } from './app_state';
import {
  closeAllTabs,
  closeTab,
  markTabSaved,
  moveTabs,
  onTabMoved,
  openTab,
  renameCloudTab,
  setTabContent,
} from './tabs';

const paths = () => openTabs.get().map((t) => t.path);

function openABC(active: string) {
  for (const p of ['A', 'B', 'C']) openTab(p, p, `text ${p}`, '.md');
  activeTabPath.set(active);
}

beforeEach(() => closeAllTabs());

describe('openTab', () => {
  it('appends a new unmodified tab and activates it; reopening only activates and keeps the edits', () => {
    openTab('/w/a.md', 'a.md', 'disk', '.md');
    setTabContent('/w/a.md', 'edited');
    openTab('/w/b.md', 'b.md', '', '.md');
    openTab('/w/a.md', 'a.md', 'disk again', '.md');
    expect(paths()).toEqual(['/w/a.md', '/w/b.md']);
    expect(activeTabPath.get()).toBe('/w/a.md');
    expect(openTabs.get()[0]).toMatchObject({ content: 'edited', modified: true, source: 'local', noteId: null });
    markTabSaved('/w/a.md');
    expect(openTabs.get()[0]).toMatchObject({ content: 'edited', modified: false });
  });
});

describe('closeTab', () => {
  it.each([
    ['B', 'B', ['A', 'C'], 'C'],
    ['C', 'C', ['A', 'B'], 'B'],
    ['B', 'A', ['B', 'C'], 'B'],
    ['B', 'missing', ['A', 'B', 'C'], 'B'],
  ])('with %s active, closing %s leaves %j and %s active', (active, closed, left, nowActive) => {
    openABC(active);
    closeTab(closed);
    expect(paths()).toEqual(left);
    expect(activeTabPath.get()).toBe(nowActive);
  });

  it('closing the only tab leaves nothing active', () => {
    openTab('A', 'A', '', '.md');
    closeTab('A');
    expect(paths()).toEqual([]);
    expect(activeTabPath.get()).toBe('');
  });
});

describe('tabs follow their files', () => {
  function openWorkspace() {
    openTab('/w/a.md', 'a.md', 'a', '.md');
    openTab('/w/docs/b.md', 'b.md', 'b', '.md');
    openTab('/w/docs/sub/c.png', 'c.png', '', '.png');
    openTab('/w/docs-old/d.md', 'd.md', 'd', '.md');
    openTab('cloud:7', 'Note', 'n', '.md', 'cloud', 7);
    setTabContent('/w/docs/b.md', 'b edited');
  }

  it('a renamed file takes its tab with it: path, name and kind follow, text and mark stay', () => {
    openWorkspace();
    activeTabPath.set('/w/a.md');
    moveTabs('/w/a.md', '/w/notes.txt');
    expect(openTabs.get()[0]).toMatchObject({
      path: '/w/notes.txt',
      name: 'notes.txt',
      extension: '.txt',
      content: 'a',
    });
    expect(activeTabPath.get()).toBe('/w/notes.txt');
  });

  it('a moved folder takes every tab inside it, and no tab of a folder whose name merely starts the same', () => {
    openWorkspace();
    const heard: string[] = [];
    const stop = onTabMoved((from, to) =>
      heard.push(`${from} -> ${to} (${paths().includes(from) ? 'before' : 'after'})`),
    );
    moveTabs('/w/docs', '/w/archive/docs');
    stop();
    expect(paths()).toEqual([
      '/w/a.md',
      '/w/archive/docs/b.md',
      '/w/archive/docs/sub/c.png',
      '/w/docs-old/d.md',
      'cloud:7',
    ]);
    expect(openTabs.get()[1]).toMatchObject({ content: 'b edited', modified: true });
    expect(heard).toEqual([
      '/w/docs/b.md -> /w/archive/docs/b.md (before)',
      '/w/docs/sub/c.png -> /w/archive/docs/sub/c.png (before)',
    ]);
  });

  it('a renamed cloud note renames its tab, whichever form its id takes', () => {
    openWorkspace();
    renameCloudTab('7', 'Renamed');
    expect(openTabs.get()[4]).toMatchObject({ path: 'cloud:7', name: 'Renamed' });
  });
});
