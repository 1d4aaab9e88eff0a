// Names and places for new entries.
import { activeTabPath, expandedFolders, workspacePath } from '../stores/app_state';
import { parentOf } from '../paths';

const two = (n: number) => String(n).padStart(2, '0');

/** YYMMDDHHMM.md from the local clock: 2406151430.md at 14:30 on 15 June 2024. */
export function dateFileName(now = new Date()): string {
  return (
    two(now.getFullYear() % 100) + two(now.getMonth() + 1) + two(now.getDate()) + two(now.getHours()) +
    two(now.getMinutes()) + '.md'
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
