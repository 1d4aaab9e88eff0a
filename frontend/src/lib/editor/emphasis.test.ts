import { expect, test } from 'vitest';
import { findEmphasis } from './emphasis';

const shown = (text: string) => findEmphasis(text).map((m) => `${m.kind}:${text.slice(m.from, m.to)}`);

test.each([
  ['*a* **b** ***c***', ['italic:*a*', 'bold:**b**', 'bold-italic:***c***']],
  // Runs are as short as possible and never cross a line break.
  ['*a* b*', ['italic:*a*']],
  ['*a\nb*', []],
  ['**a** and **b**', ['bold:**a**', 'bold:**b**']],
  // A single asterisk must not touch another one; *** pairs win over ** and *.
  ['**a*', []],
  ['***a***b*', ['bold-italic:***a***']],
  ['****', []],
  ['2 * 3 * 4', ['italic:* 3 *']],
  ['', []],
])('%j', (text, expected) => expect(shown(text)).toEqual(expected));

test('positions are offset by the base of the slice', () => {
  expect(findEmphasis('x *y*', 100)).toEqual([{ from: 102, to: 105, kind: 'italic' }]);
});
