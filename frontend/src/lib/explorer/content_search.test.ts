import { describe, expect, it, vi } from 'vitest';
import type { TextHit, TextSearchOptions, TextSearchSummary } from '../bridge/records';
import { revealRequest } from '../editor/reveal';
import { activeTabPath, openTabs } from '../stores/app_state';
import { openTab } from '../stores/tabs';
import {
  ContentSearch,
  countText,
  folderInWorkspace,
  hitParts,
  openAtHit,
  RESULTS_EVENT,
  skippedText,
  type FileGroup,
} from './content_search';

const hit = (text: string, column: number, length: number, textColumn = 0, line = 1): TextHit => ({
  line,
  column,
  length,
  text,
  textColumn,
});

function summary(change: Partial<TextSearchSummary> = {}): TextSearchSummary {
  return {
    hits: 0,
    files: 0,
    searched: 0,
    skipped: { unreadable: 0, notText: 0, tooLarge: 0 },
    limitReached: false,
    cancelled: false,
    ...change,
  };
}

describe('presentation', () => {
  it.each([
    ['/w/a.md', ''],
    ['/w/notes/2024/a.md', 'notes/2024'],
    ['/work/a.md', '/work'],
  ])('folder of %s relative to /w is "%s"', (path, folder) => {
    expect(folderInWorkspace('/w', path)).toBe(folder);
  });

  it('splits a hit around its match in UTF-16 units, cutting a long lead', () => {
    expect(hitParts(hit('  a 😀 match here', 7, 5))).toEqual({ before: 'a 😀 ', match: 'match', after: ' here' });
    // A window of a long line starts at textColumn.
    expect(hitParts(hit('xxneedle', 502, 6, 500))).toEqual({ before: 'xx', match: 'needle', after: '' });
    const long = hitParts(hit('y'.repeat(100) + 'needle', 100, 6));
    expect(long.before).toBe('…' + 'y'.repeat(40));
  });

  it('counts hits and files and says when the limit cut results off or files were skipped', () => {
    const groups = [{ hits: [hit('a', 0, 1), hit('a', 0, 1)] }, { hits: [hit('a', 0, 1)] }] as FileGroup[];
    expect(countText(groups, null)).toBe('3 个结果，位于 2 个文件中');
    expect(countText(groups, summary({ limitReached: true }))).toBe(
      '3 个结果，位于 2 个文件中（已达上限 3 个，请缩小搜索范围）',
    );
    expect(skippedText(summary())).toEqual({ text: '', title: '' });
    expect(skippedText(summary({ skipped: { unreadable: 1, notText: 2, tooLarge: 0 } }))).toEqual({
      text: '已跳过 3 个文件',
      title: '无法读取 1 个，非 UTF-8 文本 2 个，过大 0 个',
    });
  });
});

/** A backend stand-in: each search waits until the test settles it; events go to the listener. */
function fakeBackend() {
  let listener: ((...args: unknown[]) => void) | undefined;
  const calls: { query: string; options: TextSearchOptions; settle: (s: TextSearchSummary | Error) => void }[] = [];
  const deps = {
    search: vi.fn(
      (query: string, options: TextSearchOptions) =>
        new Promise<TextSearchSummary>((resolve, reject) =>
          calls.push({ query, options, settle: (s) => (s instanceof Error ? reject(s) : resolve(s)) }),
        ),
    ),
    onEvent: (name: string, l: (...args: unknown[]) => void) => {
      expect(name).toBe(RESULTS_EVENT);
      listener = l;
      return () => (listener = undefined);
    },
  };
  const batch = (id: string | undefined, path: string, ...hits: TextHit[]) =>
    listener?.(id, JSON.stringify({ files: [{ path, hits }] }));
  return { deps, calls, batch, listening: () => listener !== undefined };
}

describe('ContentSearch', () => {
  it('gathers the batches of its latest search only, late ones of earlier searches included', async () => {
    const backend = fakeBackend();
    const search = new ContentSearch(backend.deps, () => {});
    const first = search.run('/w', 'old', { wholeWord: true });
    const second = search.run('/w', 'new', {});
    const [older, newer] = backend.calls;
    expect(older.options).toMatchObject({ wholeWord: true, limit: 2000 });
    expect(older.options.searchId).not.toBe(newer.options.searchId);

    backend.batch(newer.options.searchId, '/w/sub/a.md', hit('new', 0, 3));
    backend.batch(older.options.searchId, '/w/b.md', hit('old', 0, 3));
    backend.batch('another-page', '/w/c.md', hit('new', 0, 3));
    older.settle(summary({ cancelled: true }));
    await first;
    expect(search.searching).toBe(true);
    newer.settle(summary({ hits: 2 }));
    await second;
    // The reply may overtake the last batch: a batch after it still counts.
    backend.batch(newer.options.searchId, '/w/d.md', hit('new', 0, 3));

    expect(search.searching).toBe(false);
    expect(search.summary?.hits).toBe(2);
    expect(search.groups.map((g) => [g.fileName, g.folder, g.extension])).toEqual([
      ['a.md', 'sub', '.md'],
      ['d.md', '', '.md'],
    ]);
  });

  it('shows the backend error of an invalid expression', async () => {
    const backend = fakeBackend();
    const search = new ContentSearch(backend.deps, () => {});
    const run = search.run('/w', 'a(', { regex: true });
    backend.calls[0].settle(new Error('invalid regular expression: missing ): a('));
    await run;
    expect(search.error).toBe('invalid regular expression: missing ): a(');
    expect(search.searching).toBe(false);
  });

  it('clearing stops the running search and drops what arrives for it', async () => {
    const backend = fakeBackend();
    const search = new ContentSearch(backend.deps, () => {});
    void search.run('/w', 'x', {});
    const { searchId } = backend.calls[0].options;
    search.clear();
    expect(backend.calls[1].query).toBe('');
    backend.batch(searchId, '/w/a.md', hit('x', 0, 1));
    backend.calls[0].settle(summary({ cancelled: true }));
    await Promise.resolve();
    expect(search.groups).toEqual([]);
    expect(search.summary).toBeNull();
    search.dispose();
    expect(backend.listening()).toBe(false);
  });
});

describe('openAtHit', () => {
  const group: FileGroup = { path: '/w/a.md', fileName: 'a.md', folder: '', extension: '.md', hits: [] };
  const at = hit('x match', 2, 5, 0, 3);

  it('reads a file that is not open and asks its editor for the hit', async () => {
    openTabs.set([]);
    const read = vi.fn(async () => 'text on disk');
    await openAtHit(group, at, read);
    expect(read).toHaveBeenCalledWith('/w/a.md');
    expect(openTabs.get().map((t) => [t.path, t.content])).toEqual([['/w/a.md', 'text on disk']]);
    expect(activeTabPath.get()).toBe('/w/a.md');
    expect(revealRequest.get()).toEqual({ path: '/w/a.md', line: 3, column: 2, length: 5 });
  });

  it('switches to an open tab without reading, keeping its unsaved text', async () => {
    openTabs.set([]);
    openTab('/w/a.md', 'a.md', 'unsaved', '.md');
    openTab('/w/b.md', 'b.md', '', '.md');
    const read = vi.fn(async () => 'text on disk');
    await openAtHit(group, at, read);
    expect(read).not.toHaveBeenCalled();
    expect(activeTabPath.get()).toBe('/w/a.md');
    expect(openTabs.get()[0].content).toBe('unsaved');
  });
});
