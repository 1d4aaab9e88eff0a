// Browsing folders in the page's own file dialogs (browser mode), through the backend's listing.
import type { FileEntry } from '../bridge/records';
import { parentOf } from '../paths';

export type ChooserKind = 'save' | 'open' | 'folder';

export interface Choice {
  name: string;
  path: string;
  isDir: boolean;
}

/** The folder above, or the root itself. */
export function parentFolder(path: string): string {
  return parentOf(path, '/');
}

/** The entries to offer in a folder: ".." first (except at the root), folders, then files unless only
 *  folders can be chosen. */
export async function listChoices(
  folder: string,
  kind: ChooserKind,
  listDir: (path: string) => Promise<FileEntry[] | null>,
): Promise<Choice[]> {
  const entries = (await listDir(folder)) ?? [];
  const up: Choice[] = folder === '/' ? [] : [{ name: '..', path: parentFolder(folder), isDir: true }];
  const shown = entries
    .filter((e) => e.isDir || kind !== 'folder')
    .map(({ name, path, isDir }) => ({ name, path, isDir }));
  return [...up, ...shown];
}

/** Whether a file name matches one of a filter's patterns ("*" any run, "?" one character), in any case. */
export function matchesFilter(name: string, patterns: string[]): boolean {
  return patterns.some((pattern) => {
    const source = pattern
      .replace(/[.+^${}()|[\]\\]/g, '\\$&')
      .replace(/\*/g, '.*')
      .replace(/\?/g, '.');
    return new RegExp(`^${source}$`, 'i').test(name);
  });
}
