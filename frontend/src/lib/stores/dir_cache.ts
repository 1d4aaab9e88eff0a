// Folder listings, cached per folder. Every listing goes through listFolder, which picks the document-mode
// listing when that mode is on.
import type { FileEntry } from '../bridge/records';
import { ListDir, ListDirDocMode } from '../bindings/filemanager';
import { dirCache, docModeFlag, rootEntries, treeVersion } from './app_state';
import { toastFailure } from './toasts';

async function listFolder(path: string): Promise<FileEntry[]> {
  const entries = docModeFlag.get() ? await ListDirDocMode(path) : await ListDir(path);
  return entries ?? [];
}

export async function loadRoot(path: string): Promise<void> {
  if (!path) {
    rootEntries.set([]);
    return;
  }
  try {
    const entries = await listFolder(path);
    dirCache.set(path, entries);
    rootEntries.set(entries);
    treeVersion.update((v) => v + 1);
  } catch (error) {
    toastFailure(error, '读取文件夹失败');
    rootEntries.set([]);
  }
}

export async function loadDir(path: string): Promise<FileEntry[]> {
  try {
    const entries = await listFolder(path);
    dirCache.set(path, entries);
    return entries;
  } catch {
    return [];
  }
}

export function getCachedDir(path: string): FileEntry[] | undefined {
  return dirCache.get(path);
}

export async function refreshDir(path: string, root: string): Promise<FileEntry[]> {
  try {
    const entries = await listFolder(path);
    dirCache.set(path, entries);
    if (path === root) rootEntries.set(entries);
    treeVersion.update((v) => v + 1);
    return entries;
  } catch {
    return dirCache.get(path) ?? [];
  }
}

export function invalidateDir(path: string): void {
  dirCache.delete(path);
}

export function clearDirCache(): void {
  dirCache.clear();
  rootEntries.set([]);
}
