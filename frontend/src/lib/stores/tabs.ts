// Tab operations. None asks about unsaved changes or writes a file: that is for the callers.
import { extensionOf, lastSegment, SEP } from '../paths';
import { activeTabPath, openTabs, type TabRecord } from './app_state';

export function openTab(
  path: string,
  name: string,
  content: string,
  extension: string,
  source: TabRecord['source'] = 'local',
  noteId: TabRecord['noteId'] = null,
): void {
  if (!openTabs.get().some((t) => t.path === path)) {
    openTabs.update((tabs) => [...tabs, { path, name, content, modified: false, extension, source, noteId }]);
  }
  activeTabPath.set(path);
}

export function closeTab(path: string): void {
  const tabs = openTabs.get();
  const at = tabs.findIndex((t) => t.path === path);
  if (at < 0) return;
  const rest = tabs.filter((_, i) => i !== at);
  openTabs.set(rest);
  if (activeTabPath.get() !== path) return;
  // The tab that took the closed one's place becomes active, or the new rightmost one.
  activeTabPath.set(rest.length === 0 ? '' : rest[Math.min(at, rest.length - 1)].path);
}

export function closeAllTabs(): void {
  openTabs.set([]);
  activeTabPath.set('');
}

function changeTab(path: string, change: Partial<TabRecord>): void {
  if (!openTabs.get().some((t) => t.path === path)) return;
  openTabs.update((tabs) => tabs.map((t) => (t.path === path ? { ...t, ...change } : t)));
}

export function setTabContent(path: string, content: string): void {
  changeTab(path, { content, modified: true });
}

export function markTabSaved(path: string): void {
  changeTab(path, { modified: false });
}

/** True when path is the entry itself or lies inside it (a folder). */
function isWithin(path: string, entry: string): boolean {
  return path === entry || path.startsWith(entry + SEP);
}

type MoveListener = (from: string, to: string) => void;
const moveListeners = new Set<MoveListener>();

/** Hears of every tab path that moves, before the tab list changes. */
export function onTabMoved(listener: MoveListener): () => void {
  moveListeners.add(listener);
  return () => moveListeners.delete(listener);
}

/**
 * An entry was renamed or moved from `from` to `to`: every local tab of it, or inside it, follows with
 * its name and kind; its text and modified mark stay.
 */
export function moveTabs(from: string, to: string): void {
  const moves = new Map(tabsWithin(from).map((t) => [t.path, to + t.path.slice(from.length)]));
  if (moves.size === 0) return;
  for (const [old, moved] of moves) for (const listener of moveListeners) listener(old, moved);
  openTabs.update((tabs) =>
    tabs.map((t) => {
      const moved = moves.get(t.path);
      if (moved === undefined) return t;
      const name = lastSegment(moved);
      return { ...t, path: moved, name, extension: extensionOf(name) };
    }),
  );
  const active = moves.get(activeTabPath.get());
  if (active !== undefined) activeTabPath.set(active);
}

/** The local tabs of the entry at path and of everything inside it. */
export function tabsWithin(path: string): TabRecord[] {
  return openTabs.get().filter((t) => t.source === 'local' && isWithin(t.path, path));
}

/** The tab's text is no longer on disk (its file went): it counts as unsaved. */
export function markTabUnsaved(path: string): void {
  changeTab(path, { modified: true });
}

/** A cloud note got a new title: its tab shows it and saves under it. */
export function renameCloudTab(noteId: TabRecord['noteId'], title: string): void {
  openTabs.update((tabs) =>
    tabs.map((t) => (t.source === 'cloud' && String(t.noteId) === String(noteId) ? { ...t, name: title } : t)),
  );
}
