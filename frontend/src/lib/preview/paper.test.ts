// A small paper through the renderer with the real citation processor and style.
import { describe, expect, it } from 'vitest';
import { citationFormatter } from './citeproc_engine';
import type { BibReference } from '../references/bibliography';
import { renderPreviewHtml, renderPreviewDocument } from './render';

const BIB: BibReference[] = [
  {
    id: 'knuth84',
    type: 'book',
    title: 'The TeXbook',
    author: 'Knuth, Donald E.',
    year: '1984',
    journal: '',
    fields: { publisher: 'Addison-Wesley', address: 'Reading' },
  },
  {
    id: 'lamport94',
    type: 'book',
    title: 'LaTeX',
    author: 'Leslie Lamport',
    year: '1994',
    journal: '',
    fields: { publisher: 'Addison-Wesley' },
  },
];

const PAPER = [
  '---',
  'title: A *short* paper',
  'author: [Ann, Bo]',
  'date: 2024-05-01',
  '---',
  '# Intro',
  '',
  'See @fig:flow, [@tbl:res] and [-@eq:e2], as [@lamport94; @knuth84] and [@knuth84] say; [@ghost] does not; @fig:nope.',
  '',
  '![Flow chart](flow.png){#fig:flow width=40%}',
  '',
  '$$a=b$$ {#eq:e1}',
  '',
  '$$c=d$$',
  '{#eq:e2}',
  '',
  ': Results {#tbl:res}',
  '',
  '| a | b |',
  '|---|---|',
  '| 1 | 2 |',
  '',
  '```',
  '{#fig:code} $x$ [@knuth84]',
  '```',
].join('\n');

describe('a paper in the preview', () => {
  const html = renderPreviewHtml(PAPER, '/home/u/paper/p.md', citationFormatter(BIB));

  it('shows the front matter as an unnumbered title block only', () => {
    expect(html).toMatch(
      /^<header class="title-block"><p class="title">A <em>short<\/em> paper<\/p><p class="author">Ann, Bo<\/p><p class="date">2024-05-01<\/p><\/header>/,
    );
    expect(html).toContain('<h1><span class="heading-number">1.</span> Intro</h1>');
    expect(html).not.toContain('title:');
  });

  it('numbers the figure, table and equations and resolves references to them', () => {
    expect(html).toContain(
      '<figure id="fig:flow"><img src="file:///home/u/paper/flow.png" alt="Flow chart" style="width:40%"><figcaption>图 1: Flow chart</figcaption></figure>',
    );
    expect(html).toContain('<table id="tbl:res"><caption>表 1: Results</caption>');
    expect(html).toMatch(/<div class="equation" id="eq:e1">.*?<span class="eq-number">\(1\)<\/span><\/div>/);
    expect(html).toMatch(/<div class="equation" id="eq:e2">.*?<span class="eq-number">\(2\)<\/span><\/div>/);
    expect(html).toContain('<a class="xref" href="#fig:flow">图 1</a>');
    expect(html).toContain('<a class="xref" href="#tbl:res">表 1</a>');
    expect(html).toContain('<a class="xref" href="#eq:e2">(2)</a>');
    expect(html).toContain('<span class="xref unresolved" title="fig:nope">??</span>');
  });

  it('numbers citations in order of first citation and lists them under References', () => {
    expect(html).toContain(
      'as <span class="cite"><sup>[1,2]</sup></span> and <span class="cite"><sup>[2]</sup></span> say',
    );
    expect(html).toContain('<span class="cite unresolved"><sup>[<strong>ghost?</strong>]</sup></span>');
    const list = html.slice(html.indexOf('References'));
    expect(list.indexOf('LAMPORT')).toBeGreaterThan(0);
    expect(list.indexOf('LAMPORT')).toBeLessThan(list.indexOf('KNUTH'));
    expect(list).toContain('The TeXbook');
  });

  it('never shows an attribute or a citation of the code as typeset', () => {
    expect(html.replace(/<pre>[\s\S]*?<\/pre>/, '')).not.toMatch(/\{#|\[@/);
    expect(html).toContain('{#fig:code} $x$ [@knuth84]');
  });

  it('asks for the processor only when the document cites an entry', () => {
    expect(renderPreviewDocument(PAPER, '/p.md').wantsCitations).toBe(true);
    expect(renderPreviewDocument('See @fig:x and $y$.', '/p.md').wantsCitations).toBe(false);
  });
});
