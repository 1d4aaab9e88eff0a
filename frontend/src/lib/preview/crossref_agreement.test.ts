// The fixture paper through the export's converter with our cross-reference filter and the citation
// style, and through the preview: every reference, caption and citation must read the same.
import { describe, expect, it } from 'vitest';
import type { BibReference } from '../references/bibliography';
import { citationFormatter } from './citeproc_engine';
import { convertPaper, filterBuilt, FILTER, PAPER_DIR, readPaper } from './converter_run.mjs';
import { renderPreviewHtml } from './render';

const BIB: BibReference[] = [
  {
    id: 'knuth1984texbook',
    type: 'book',
    title: 'The TeXbook',
    author: 'Knuth, Donald E.',
    year: '1984',
    journal: '',
    fields: { publisher: 'Addison-Wesley' },
  },
  {
    id: 'lamport1994latex',
    type: 'book',
    title: 'LaTeX: A Document Preparation System',
    author: 'Lamport, Leslie',
    year: '1994',
    journal: '',
    fields: { publisher: 'Addison-Wesley' },
  },
];

const flat = (html: string) => html.replace(/\s+/g, ' ');
const references = (html: string) =>
  [...flat(html).matchAll(/<a [^>]*?href="#((?:fig|tbl|eq):[^"]+)"[^>]*>([^<]*)<\/a>/g)].map((m) => `${m[1]} ${m[2]}`);
const captions = (html: string) =>
  [...flat(html).matchAll(/<(?:figcaption|caption)[^>]*>((?:图|表) \d+: [^<]*)</g)].map((m) => m[1].trim());
const citations = (html: string) =>
  [...flat(html).matchAll(/<sup>(\[[^\]]*\])<\/sup>/g)].map((m) => m[1].replace(/<[^>]+>/g, ''));
const equations = (html: string) => [...flat(html).matchAll(/\((\d+)\)<\/span>(?:<\/span>|<\/div>)/g)].map((m) => m[1]);

describe('the preview numbers as the export does', () => {
  it('gives the fixture paper the same references, captions, equation numbers and citations', () => {
    expect(filterBuilt(), `the cross-reference filter is built at ${FILTER}`).toBe(true);
    const exported = convertPaper();
    const preview = renderPreviewHtml(readPaper(), `${PAPER_DIR}/paper.md`, citationFormatter(BIB));
    expect(references(preview)).toEqual(references(exported));
    expect(references(preview)).toContain('eq:force (2)');
    expect(captions(preview)).toEqual(captions(exported));
    expect(citations(preview)).toEqual(citations(exported));
    expect(citations(preview)).toEqual(['[1]', '[2,missing2020?]']);
    expect(equations(exported)).toEqual(['1', '2']);
    expect(preview.match(/<span class="eq-number">\((\d+)\)<\/span>/g)).toEqual([
      '<span class="eq-number">(1)</span>',
      '<span class="eq-number">(2)</span>',
    ]);
  }, 60_000);
});
