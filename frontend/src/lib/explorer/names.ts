// Names and places for new entries.
import { activeTabPath, expandedFolders, workspacePath } from '../stores/app_state';
import { parentOf } from '../paths';

const two = (n: number) => String(n).padStart(2, '0');

/** YYMMDDHHMM.md from the local clock: 2406151430.md at 14:30 on 15 June 2024. */
export function dateFileName(now = new Date()): string {
  return (
    two(now.getFullYear() % 100) +
    two(now.getMonth() + 1) +
    two(now.getDate()) +
    two(now.getHours()) +
    two(now.getMinutes()) +
    '.md'
  );
}

/** Where the toolbar creates: beside the active file, inside it when it is an expanded folder. */
export function creationFolder(): string {
  const active = activeTabPath.get();
  const workspace = workspacePath.get();
  if (!active) return workspace;
  if (expandedFolders.get().has(active)) return active;
  return parentOf(active, workspace);
}

/** A new file's name as created: Markdown unless the user typed an extension (a leading dot is no extension). */
export function newFileName(typed: string): string {
  const name = typed.trim();
  return name.lastIndexOf('.') > 0 ? name : name + '.md';
}

/** The extension the tab and the tree use: ".md" for "a.md", "" for a name without one. */
export function extensionOf(name: string): string {
  const dot = name.lastIndexOf('.');
  return dot > 0 ? name.slice(dot).toLowerCase() : '';
}
