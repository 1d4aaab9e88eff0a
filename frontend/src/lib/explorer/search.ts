// File search: a depth-first walk over the all-files listing that collects names containing the query.
import type { FileEntry } from '../bridge/records';

export interface SearchResult {
  file: string;
  fileName: string;
  isDir: boolean;
  extension: string;
}

export const MAX_DEPTH = 8;
/** The walk stops once the results hold more than this, so at most one more is kept. */
export const RESULT_LIMIT = 300;

export async function searchFiles(
  root: string,
  query: string,
  listDir: (path: string) => Promise<FileEntry[] | null>,
): Promise<SearchResult[]> {
  const needle = query.toLowerCase();
  const results: SearchResult[] = [];

  async function walk(folder: string, depth: number): Promise<void> {
    if (depth > MAX_DEPTH || results.length > RESULT_LIMIT) return;
    let entries: FileEntry[];
    try {
      entries = (await listDir(folder)) ?? [];
    } catch {
      return;
    }
    for (const entry of entries) {
      if (results.length > RESULT_LIMIT) return;
      if (entry.name.toLowerCase().includes(needle)) {
        results.push({ file: entry.path, fileName: entry.name, isDir: entry.isDir, extension: entry.extension ?? '' });
      }
      if (entry.isDir) await walk(entry.path, depth + 1);
    }
  }

  await walk(root, 0);
  return results;
}
