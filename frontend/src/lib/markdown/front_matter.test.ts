import { describe, expect, it } from 'vitest';
import { metaText, readFrontMatter } from './front_matter';

describe('readFrontMatter', () => {
  it.each([
    ['closed by dashes', '---\ntitle: T\n---\n# H', { title: 'T' }, 3],
    ['closed by dots, CRLF', '---\r\ntitle: T\r\n...\r\nbody', { title: 'T' }, 3],
    ['empty block', '---\n---\nbody', {}, 2],
    [
      'lists and nested maps',
      '---\nauthor: [A, B]\nbibliography:\n  - a.bib\n---',
      { author: ['A', 'B'], bibliography: ['a.bib'] },
      5,
    ],
  ])('reads %s', (_case, text, meta, lines) => {
    const front = readFrontMatter(text)!;
    expect(front.meta).toEqual(meta);
    expect(front.lines).toBe(lines);
    expect(text.slice(front.length)).not.toMatch(/^(---|\.\.\.)/);
  });
  it.each([
    ['a rule further down', '# H\n\n---\ntitle: T\n---\n'],
    ['a block never closed', '---\ntitle: T\n'],
    ['YAML that is not a mapping', '---\n- a\n- b\n---\n'],
    ['YAML that does not parse', '---\ntitle: [unclosed\n---\n'],
    ['a blank line first', '\n---\ntitle: T\n---\n'],
  ])('leaves %s as text', (_case, text) => {
    expect(readFrontMatter(text)).toBeNull();
  });
});

describe('metaText', () => {
  it.each([
    ['Ann', 'Ann'],
    [['Ann', { name: 'Bo', affiliation: 'X' }], 'Ann, Bo'],
    [2024, '2024'],
    [null, ''],
  ])('%j reads %j', (value, text) => expect(metaText(value)).toBe(text));
});
