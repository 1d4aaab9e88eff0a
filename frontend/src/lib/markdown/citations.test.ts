import { describe, expect, it } from 'vitest';
import { citationAt, citationStart } from './citations';

describe('citationAt', () => {
  it.each([
    ['[@knuth84]', [{ id: 'knuth84', prefix: '', suffix: '', suppress: false }], true],
    [
      '[see @a, p. 3; @b] x',
      [
        { id: 'a', prefix: 'see', suffix: 'p. 3', suppress: false },
        { id: 'b', prefix: '', suffix: '', suppress: false },
      ],
      true,
    ],
    ['@fig:flow.', [{ id: 'fig:flow', prefix: '', suffix: '', suppress: false }], false],
    ['[-@eq:energy]', [{ id: 'eq:energy', prefix: '', suffix: '', suppress: true }], true],
    [
      '[@tbl:r; @fig:a]',
      [
        { id: 'tbl:r', prefix: '', suffix: '', suppress: false },
        { id: 'fig:a', prefix: '', suffix: '', suppress: false },
      ],
      true,
    ],
  ])('%j', (src, items, bracketed) => {
    expect(citationAt(src)).toMatchObject({ items, bracketed });
  });
  it.each([
    ['a link', '[@a](http://x)'],
    ['an item without a key', '[@a; b]'],
    ['a lone at sign', '@ x'],
    ['a dash before a bare key', '-@eq:x'],
    ['brackets without a key', '[see x]'],
  ])('%s is no citation', (_case, src) => {
    expect(citationAt(src)).toBeNull();
  });
});

describe('citationStart', () => {
  it.each([
    ['mail me at a@b.org', undefined],
    ['as in @fig:x', 6],
    ['see [p. 3 @k]', 4],
    ['no citation', undefined],
  ])('%j starts at %j', (src, at) => expect(citationStart(src)).toBe(at));
});
