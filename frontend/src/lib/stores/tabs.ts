// Tab operations. None asks about unsaved changes or writes a file: that is for the callers.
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

export function closeOtherTabs(path: string): void {
  openTabs.update((tabs) => tabs.filter((t) => t.path === path));
  activeTabPath.set(path);
}

export function closeTabsToRight(path: string): void {
  const tabs = openTabs.get();
  const at = tabs.findIndex((t) => t.path === path);
  if (at < 0) return;
  const dropped = tabs.slice(at + 1);
  openTabs.set(tabs.slice(0, at + 1));
  if (dropped.some((t) => t.path === activeTabPath.get())) activeTabPath.set(path);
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
