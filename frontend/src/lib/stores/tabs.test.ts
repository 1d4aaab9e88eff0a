import { beforeEach, describe, expect, it } from 'vitest';
import { activeTabPath, openTabs } from './app_state';
import { closeAllTabs, closeOtherTabs, closeTab, closeTabsToRight, markTabSaved, openTab, setTabContent } from './tabs';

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

describe('closing several', () => {
  it.each([
    ['C', ['A'], 'A'],
    ['A', ['A'], 'A'],
  ])('closing to the right of A with %s active', (active, left, nowActive) => {
    openABC(active);
    closeTabsToRight('A');
    expect(paths()).toEqual(left);
    expect(activeTabPath.get()).toBe(nowActive);
  });

  it('keeps everything for an unknown path or the rightmost tab', () => {
    openABC('B');
    closeTabsToRight('nope');
    closeTabsToRight('C');
    expect(paths()).toEqual(['A', 'B', 'C']);
  });

  it('close others keeps one tab and makes it active', () => {
    openABC('A');
    closeOtherTabs('C');
    expect(paths()).toEqual(['C']);
    expect(activeTabPath.get()).toBe('C');
  });
});
