// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { buildOutline, toggleFold, type OutlineEntry } from './outline';
import { renderPreviewHtml } from './render';

const shown = (entries: OutlineEntry[]) => entries.filter((e) => !e.hidden).map((e) => e.text);

describe('buildOutline', () => {
  it('gives no entries for an empty text or a text without headings', () => {
    expect(buildOutline('')).toEqual([]);
    expect(buildOutline('plain\n#nospace\n    # code\n')).toEqual([]);
  });

  it('numbers headings of levels 1 to 4 and restarts the counters below each level', () => {
    const text = '## before\n# A\n## A1\n### A1a\n#### A1a-i\n## A2\n# B\n### B0.1\n## B1';
    expect(buildOutline(text).map((e) => e.displayText)).toEqual([
      '0.1 before',
      '1. A',
      '1.1 A1',
      '1.1.1 A1a',
      '1.1.1.1 A1a-i',
      '1.2 A2',
      '2. B',
      '2.0.1 B0.1',
      '2.1 B1',
    ]);
  });

  it('records the line, level, trimmed text, id and whether the next entry is deeper', () => {
    expect(buildOutline('intro\n#  Title  \n## Sub\n# Next')).toEqual([
      {
        level: 1,
        text: 'Title',
        displayText: '1. Title',
        lineIndex: 1,
        collapsed: false,
        hidden: false,
        hasChildren: true,
        id: 'toc-1',
      },
      {
        level: 2,
        text: 'Sub',
        displayText: '1.1 Sub',
        lineIndex: 2,
        collapsed: false,
        hidden: false,
        hasChildren: false,
        id: 'toc-2',
      },
      {
        level: 1,
        text: 'Next',
        displayText: '2. Next',
        lineIndex: 3,
        collapsed: false,
        hidden: false,
        hasChildren: false,
        id: 'toc-3',
      },
    ]);
  });

  it('reads carriage-return line ends, skips levels 5 and 6 and headings in fenced code', () => {
    const text = '# One\r\n##### five\r\n###### six\r\n  # indented\r\n  ```sh\r\n# comment\r\n```\r\n## Two\r\n';
    const entries = buildOutline(text);
    expect(entries.map((e) => [e.displayText, e.lineIndex])).toEqual([
      ['1. One', 0],
      ['2. indented', 3],
      ['2.1 Two', 7],
    ]);
  });
});

describe('the outline and the preview', () => {
  // A jump scrolls to the preview's n-th h1–h4, so the two lists must match one for one.
  it('list the same headings with the same numbers, those written as HTML included', () => {
    const text = [
      '# One',
      '<h2 id="raw">Raw <code>two</code></h2>',
      '',
      'Setext',
      '------',
      '',
      '> ### Quoted',
      '',
      'Text <h1>Inline</h1> after',
      '',
      '<h5>Five</h5>',
      '',
      '```',
      '<h1>code</h1>',
      '```',
      '## Last',
    ].join('\n');
    const page = document.createElement('div');
    page.innerHTML = renderPreviewHtml(text, '/d/p.md');
    const drawn = [...page.querySelectorAll('h1, h2, h3, h4')].map((h) => h.textContent!.replace(/\s+/g, ' ').trim());
    expect(buildOutline(text).map((e) => e.displayText)).toEqual(drawn);
    expect(drawn).toEqual(['1. One', '1.1 Raw two', '1.2 Setext', '1.2.1 Quoted', '2. Inline', '2.1 Last']);
  });
});

describe('toggleFold', () => {
  const text = '# A\n## A1\n### A1a\n## A2\n# B\n## B1';

  it('folding a level-1 entry hides everything below it up to the next level-1 entry', () => {
    const folded = toggleFold(buildOutline(text), 0);
    expect(folded[0].collapsed).toBe(true);
    expect(shown(folded)).toEqual(['A', 'B', 'B1']);
    expect(shown(toggleFold(folded, 0))).toEqual(['A', 'A1', 'A1a', 'A2', 'B', 'B1']);
  });

  it('keeps an inner fold while an outer one opens and closes', () => {
    let entries = toggleFold(buildOutline(text), 1);
    expect(shown(entries)).toEqual(['A', 'A1', 'A2', 'B', 'B1']);
    entries = toggleFold(toggleFold(entries, 0), 0);
    expect(shown(entries)).toEqual(['A', 'A1', 'A2', 'B', 'B1']);
    expect(entries[1].collapsed).toBe(true);
  });

  it('leaves the given list untouched', () => {
    const entries = buildOutline(text);
    toggleFold(entries, 0);
    expect(entries.every((e) => !e.collapsed && !e.hidden)).toBe(true);
  });
});
