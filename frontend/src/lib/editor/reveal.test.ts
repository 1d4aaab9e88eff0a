import { describe, expect, it } from 'vitest';
import { Text } from '@codemirror/state';
import { revealRange } from './reveal';

describe('revealRange', () => {
  const doc = Text.of(['first', 'a 😀 match here', 'last']);
  it.each([
    ['the hit as asked', { line: 2, column: 5, length: 5 }, 'match'],
    ['a line past the end: the last line', { line: 9, column: 0, length: 4 }, 'last'],
    ['a hit past the line end: cut there', { line: 1, column: 3, length: 10 }, 'st'],
    ['a column past the line end: its end', { line: 1, column: 40, length: 3 }, ''],
  ])('%s', (_, at, selected) => {
    const { from, to } = revealRange(doc, { path: 'x', ...at });
    expect(doc.sliceString(from, to)).toBe(selected);
  });
});
