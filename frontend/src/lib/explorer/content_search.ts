// Full-text search of the workspace for the search view. The backend sends hits in batches as events
// named with the search's id while the call runs; only the latest search's batches are kept, so a late
// batch of an earlier search never mixes in.
import type { FileHits, TextHit, TextSearchOptions, TextSearchSummary } from '../bridge/records';
import { requestReveal } from '../editor/reveal';
import { extensionOf, lastSegment, parentOf, SEP } from '../paths';
import { openTabs } from '../stores/app_state';
import { openTab } from '../stores/tabs';

export const RESULTS_EVENT = 'text-search-results';
export const HIT_LIMIT = 2000;
/** Text shown before a hit is cut to this many characters, so the hit stays in view. */
const LEAD = 40;

export type ContentOptions = Pick<TextSearchOptions, 'caseSensitive' | 'wholeWord' | 'regex'>;

export interface FileGroup {
  path: string;
  fileName: string;
  /** The file's folder relative to the workspace, "" directly in it. */
  folder: string;
  extension: string;
  hits: TextHit[];
}

export interface ContentSearchDeps {
  search(query: string, options: TextSearchOptions): Promise<TextSearchSummary>;
  onEvent(name: string, listener: (...args: unknown[]) => void): () => void;
}

/** A path's folder relative to the workspace ("" directly in it); a path outside keeps its full folder. */
export function folderInWorkspace(root: string, path: string): string {
  const folder = parentOf(path, '');
  const base = root.endsWith(SEP) ? root : root + SEP;
  if (folder === root) return '';
  return folder.startsWith(base) ? folder.slice(base.length) : folder;
}

/** A hit's text split around its match for highlighting, with a long lead cut short. */
export function hitParts(hit: TextHit): { before: string; match: string; after: string } {
  const at = Math.max(0, hit.column - hit.textColumn);
  let before = hit.text.slice(0, at).trimStart();
  if (before.length > LEAD) before = '…' + before.slice(-LEAD);
  return { before, match: hit.text.slice(at, at + hit.length), after: hit.text.slice(at + hit.length) };
}

export function hitCount(groups: FileGroup[]): number {
  return groups.reduce((sum, g) => sum + g.hits.length, 0);
}

/** The count line under the input. */
export function countText(groups: FileGroup[], summary: TextSearchSummary | null): string {
  const hits = hitCount(groups);
  const text = `${hits} 个结果，位于 ${groups.length} 个文件中`;
  return summary?.limitReached ? `${text}（已达上限 ${hits} 个，请缩小搜索范围）` : text;
}

/** The note on files passed over, or "" when there were none; the title gives the reasons. */
export function skippedText(summary: TextSearchSummary | null): { text: string; title: string } {
  const s = summary?.skipped;
  const total = s ? s.unreadable + s.notText + s.tooLarge : 0;
  if (!s || total === 0) return { text: '', title: '' };
  return {
    text: `已跳过 ${total} 个文件`,
    title: `无法读取 ${s.unreadable} 个，非 UTF-8 文本 ${s.notText} 个，过大 ${s.tooLarge} 个`,
  };
}

/**
 * Opens the file of a hit (or switches to its tab) with the hit selected. An open tab is not read again:
 * it may hold unsaved changes.
 */
export async function openAtHit(
  group: FileGroup,
  hit: TextHit,
  readFile: (path: string) => Promise<string>,
): Promise<void> {
  const open = openTabs.get().some((t) => t.path === group.path);
  const text = open ? '' : await readFile(group.path);
  requestReveal({ path: group.path, line: hit.line, column: hit.column, length: hit.length });
  openTab(group.path, group.fileName, text, group.extension);
}

function groupOf(root: string, file: FileHits): FileGroup {
  const fileName = lastSegment(file.path);
  return {
    path: file.path,
    fileName,
    folder: folderInWorkspace(root, file.path),
    extension: extensionOf(fileName),
    hits: file.hits,
  };
}

/** One search view's content searches; `changed` is called whenever anything shown changed. */
export class ContentSearch {
  groups: FileGroup[] = [];
  summary: TextSearchSummary | null = null;
  error = '';
  searching = false;
  private id = '';
  private root = '';
  private serial = 0;
  private readonly stopListening: () => void;

  constructor(
    private readonly deps: ContentSearchDeps,
    private readonly changed: () => void,
  ) {
    this.stopListening = deps.onEvent(RESULTS_EVENT, (id, batch) => this.take(id, batch));
  }

  async run(root: string, query: string, options: ContentOptions): Promise<void> {
    // Pages of other windows or browser tabs hear the same events: the id must be this page's own.
    const id = `${Date.now().toString(36)}-${Math.random().toString(36).slice(2)}-${++this.serial}`;
    this.reset(id);
    this.root = root;
    this.searching = true;
    this.changed();
    try {
      const summary = await this.deps.search(query, { ...options, limit: HIT_LIMIT, searchId: id });
      if (this.id !== id) return;
      this.summary = summary;
    } catch (error) {
      if (this.id !== id) return;
      this.error = error instanceof Error ? error.message : String(error);
    }
    this.searching = false;
    this.changed();
  }

  /** Forgets the results and stops the backend's search. */
  clear(): void {
    const running = this.searching;
    this.reset('');
    this.changed();
    if (running) void this.deps.search('', {}).catch(() => {});
  }

  dispose(): void {
    this.stopListening();
    this.clear();
  }

  private reset(id: string): void {
    this.id = id;
    this.groups = [];
    this.summary = null;
    this.error = '';
    this.searching = false;
  }

  private take(id: unknown, batch: unknown): void {
    if (!this.id || id !== this.id || typeof batch !== 'string') return;
    const { files } = JSON.parse(batch) as { files: FileHits[] };
    this.groups = [...this.groups, ...files.map((f) => groupOf(this.root, f))];
    this.changed();
  }
}
