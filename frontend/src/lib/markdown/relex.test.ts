import { describe, expect, it } from 'vitest';
import { lexWhole, relex } from './relex';
import { readDocument } from './document';

// Every kind of block, including those that run on past a blank line (lists, indented code, raw HTML,
// fences) and what other blocks read (link definitions, a table's caption).
const DOC = [
  '# Title',
  '',
  'A paragraph with $x^2$ and a [ref] link.',
  'Its second line.',
  '',
  '- one',
  '',
  '- two',
  '',
  '    indented code',
  '',
  '    more of it',
  '',
  '```js',
  'fenced',
  '',
  'with a blank',
  '```',
  '',
  '<div>',
  '',
  'inside html',
  '',
  '</div>',
  '',
  '> quoted',
  '',
  '| a | b |',
  '| - | - |',
  '| 1 | 2 |',
  '',
  ': The table {#tbl:t}',
  '',
  '$$',
  'E = mc^2',
  '$$ {#eq:e}',
  '',
  'Setext',
  '------',
  '',
  '[ref]: https://example.org "Title"',
  '',
  '~~~',
  'tilde',
  '~~~',
  '',
  'Last paragraph, see @eq:e.',
  '',
].join('\n');

const EDITS: [string, (text: string, at: number) => string][] = [
  ['a letter', (t, at) => `${t.slice(0, at)}x${t.slice(at)}`],
  ['a line break', (t, at) => `${t.slice(0, at)}\n${t.slice(at)}`],
  ['a blank line', (t, at) => `${t.slice(0, at)}\n\n${t.slice(at)}`],
  ['a fence', (t, at) => `${t.slice(0, at)}\`\`\`\n${t.slice(at)}`],
  ['a list item', (t, at) => `${t.slice(0, at)}- ${t.slice(at)}`],
  ['an indent', (t, at) => `${t.slice(0, at)}    ${t.slice(at)}`],
  ['an HTML comment', (t, at) => `${t.slice(0, at)}<!--${t.slice(at)}`],
  ['a definition', (t, at) => `${t.slice(0, at)}\n[ref]: /other\n${t.slice(at)}`],
  ['a deletion', (t, at) => t.slice(0, at) + t.slice(at + 1)],
  ['a longer deletion', (t, at) => t.slice(0, at) + t.slice(at + 6)],
];

const shape = (text: string) => JSON.stringify(lexWhole(text).tokens);

describe('relex', () => {
  it('gives the tokens of the whole text after any edit anywhere', () => {
    const before = lexWhole(DOC);
    const wrong: string[] = [];
    for (const [name, edit] of EDITS) {
      for (let at = 0; at <= DOC.length; at++) {
        const after = edit(DOC, at);
        if (JSON.stringify(relex(before, after).tokens) !== shape(after)) wrong.push(`${name} at ${at}`);
      }
    }
    expect(wrong).toEqual([]);
  });

  it('keeps the tokens of the blocks away from the edit', () => {
    const before = lexWhole(DOC);
    const after = relex(before, DOC.replace('quoted', 'quoted, edited'));
    expect(after.tokens[0]).toBe(before.tokens[0]);
    expect(after.tokens.at(-1)).toBe(before.tokens.at(-1));
    // Raw HTML before the quote may run on past blank lines: the stretch begins at the fence before it.
    const kept = after.tokens.filter((t) => before.tokens.includes(t));
    expect(kept.length).toBeGreaterThan(before.tokens.length - 8);
    // Links defined outside the stretch still resolve inside it.
    const link = DOC.replace('A paragraph', 'A changed paragraph');
    expect(JSON.stringify(relex(before, link).tokens)).toBe(shape(link));
  });

  it.each([
    ['no earlier reading', null, DOC],
    ['carriage returns', lexWhole(DOC), DOC.replace(/\n/g, '\r\n')],
    ['an empty text', lexWhole(DOC), ''],
    ['from empty', lexWhole(''), DOC],
  ])('reads the whole text after %s', (_, before, after) => {
    expect(JSON.stringify(relex(before, after).tokens)).toBe(shape(after));
  });
});

describe('readDocument after an edit', () => {
  // Numbers, captions and lines from kept blocks and new ones together, as a fresh reading gives them.
  it.each([
    ['a heading inserted', DOC.replace('> quoted', '## New\n\n> quoted')],
    ['the caption edited', DOC.replace(': The table', ': The edited table')],
    ['a figure added', DOC.replace('> quoted', '![f](f.png){#fig:f}\n\n> quoted')],
    ['an equation label removed', DOC.replace(' {#eq:e}', '')],
  ])('%s reads as a fresh reading does', (_, edited) => {
    const summary = (text: string) => {
      const doc = readDocument(text);
      return JSON.stringify([doc.headings, [...doc.labels], doc.tokens]);
    };
    readDocument(DOC);
    const incremental = summary(edited);
    readDocument('unrelated');
    expect(incremental).toBe(summary(edited));
  });
});
