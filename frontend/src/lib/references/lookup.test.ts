import { beforeEach, describe, expect, it } from 'vitest';
import { bibReferences } from './bibliography';
import { referenceAt, referenceCandidates } from './lookup';

const TEXT = [
  '![Flow chart](a.png){#fig:fig-abc12345}',
  '![](b.png){#fig:plain}',
  '![x:y](c.png){#fig:c}',
  '![Sized](d.png){width=5 #fig:fig-sized}',
  ': Results {#tbl:tbl-r1}',
  '',
  '| a | b |',
  '|---|---|',
  '$$x$$ {#eq:eq-e1}',
].join('\n');

const bib = (id: string, title: string, author: string, journal: string) => ({
  id,
  type: 'article',
  title,
  author,
  year: '2020',
  journal,
});

beforeEach(() => {
  bibReferences.set([bib('smith2020', 'Deep Nets', 'Smith, J.', 'Nature'), bib('lee', '', 'Lee', '')]);
});

const inserts = (typed: string) => referenceCandidates(TEXT, typed).map((c) => c.insert);

describe('referenceCandidates', () => {
  it.each([
    ['@', ['@bib', '@fig', '@tbl', '@eq']],
    ['@x', []],
    ['@fig', ['@fig:fig-abc12345', '@fig:plain', '@fig:c']],
    ['@FIG', ['@fig:fig-abc12345', '@fig:plain', '@fig:c']],
    ['@fig flow', ['@fig:fig-abc12345']],
    ['@fig:', ['@fig:c']],
    ['@tbl', ['@tbl:tbl-r1']],
    ['@tblres', ['@tbl:tbl-r1']],
    ['@eq', ['@eq:eq-e1']],
    ['@eqzz', []],
    ['@bib', ['[@smith2020]', '[@lee]']],
    ['@bib smith', ['[@smith2020]']],
    ['@bibDEEP', ['[@smith2020]']],
  ])('%j offers %j', (typed, expected) => {
    expect(inserts(typed)).toEqual(expected);
  });

  it('shows label and detail per kind', () => {
    const pick = (typed: string) =>
      referenceCandidates(TEXT, typed).map(({ kind, label, detail }) => [kind, label, detail]);
    expect(pick('@fig')).toEqual([
      ['fig', 'Flow chart', '图'],
      ['fig', 'plain', '图'],
      ['fig', 'x:y', '图'],
    ]);
    expect(pick('@bib')).toEqual([
      ['bib', 'Deep Nets', 'Nature'],
      ['bib', 'lee', ''],
    ]);
    expect(pick('@eq')).toEqual([['eq', 'eq-e1', '式']]);
    expect(pick('@')[0]).toEqual(['hint', '@bib...', '引用文献']);
  });

  it('offers no citations without a bibliography', () => {
    bibReferences.set([]);
    expect(inserts('@bib')).toEqual([]);
  });
});

describe('referenceAt', () => {
  const hover = (text: string, at: string) => referenceAt(text, text.lastIndexOf(at));

  it('names a figure by its alt text and spans the brackets', () => {
    const text = `${TEXT}\nSee [@fig:fig-ABC12345] here`;
    const from = text.indexOf('[@fig:fig-ABC');
    expect(hover(text, 'ABC')).toEqual({
      kind: 'fig',
      id: 'fig-ABC12345',
      detail: 'Flow chart',
      from,
      to: from + '[@fig:fig-ABC12345]'.length,
    });
  });

  it.each([
    ['[@tbl: tbl-r1]', 'tbl-r1', { kind: 'tbl', detail: 'Results' }],
    ['[@TBL:missing]', 'missing', { kind: 'tbl', detail: '' }],
    ['[@sq:intro]', 'intro', { kind: 'sq', detail: 'intro' }],
    ['[@eq:eq-e1]', 'e1', { kind: 'eq', detail: 'eq-e1' }],
    ['[@Smith2020]', 'Smith', { kind: 'bib', detail: 'Deep Nets · Nature' }],
    ['[@lee]', 'lee', { kind: 'bib', detail: '' }],
    ['[@a; @b]', 'a;', { kind: 'bib', id: 'a; @b', detail: '' }],
  ])('over %s', (ref, at, expected) => {
    expect(hover(`${TEXT}\n${ref}`, at)).toMatchObject(expected);
  });

  it.each([
    ['a bare reference', 'See @fig:fig-abc12345 now', 'abc'],
    ['text after the bracket', '[@lee] after', 'after'],
    ['an unclosed bracket', 'x [@lee and more', 'more'],
    ['a non-reference bracket', '[@] x', ']'],
  ])('nothing for %s', (_case, text, at) => {
    expect(hover(text, at)).toBeNull();
  });
});
