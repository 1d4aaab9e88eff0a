// BibTeX entries as the citation processor's items (CSL-JSON), the way the export's converter reads
// the same fields.
import { plainBibText } from '../references/bib_text';
import type { BibReference } from '../references/bibliography';

export interface CslName {
  family?: string;
  given?: string;
  literal?: string;
}

export type CslItem = Record<string, unknown> & { id: string; type: string };

const TYPES: Record<string, string> = {
  article: 'article-journal',
  book: 'book',
  booklet: 'pamphlet',
  inbook: 'chapter',
  incollection: 'chapter',
  inproceedings: 'paper-conference',
  conference: 'paper-conference',
  manual: 'report',
  mastersthesis: 'thesis',
  phdthesis: 'thesis',
  techreport: 'report',
  online: 'webpage',
  misc: 'document',
  unpublished: 'manuscript',
};

// "Last, First", "First Last" or one word (a Chinese name, an institution in braces).
export function bibNames(value: string): CslName[] {
  return value
    .split(/\s+and\s+/)
    .map((raw) => raw.trim())
    .filter(Boolean)
    .map((raw): CslName => {
      if (/^\{.*\}$/.test(raw)) return { literal: plainBibText(raw) };
      const name = plainBibText(raw);
      const comma = name.indexOf(',');
      if (comma >= 0) return { family: name.slice(0, comma).trim(), given: name.slice(comma + 1).trim() };
      const space = name.lastIndexOf(' ');
      return space < 0 ? { family: name } : { family: name.slice(space + 1), given: name.slice(0, space) };
    });
}

const FIELDS: Array<[string, string]> = [
  ['booktitle', 'container-title'],
  ['publisher', 'publisher'],
  ['school', 'publisher'],
  ['institution', 'publisher'],
  ['address', 'publisher-place'],
  ['volume', 'volume'],
  ['number', 'issue'],
  ['edition', 'edition'],
  ['doi', 'DOI'],
  ['url', 'URL'],
  ['isbn', 'ISBN'],
  ['note', 'note'],
];

export function cslItem(entry: BibReference): CslItem {
  const type = entry.type.toLowerCase();
  const fields = entry.fields ?? {};
  const item: CslItem = { id: entry.id, type: TYPES[type] ?? 'document', title: plainBibText(entry.title) };
  if (entry.author) item.author = bibNames(entry.author);
  if (fields.editor) item.editor = bibNames(fields.editor);
  const year = Number.parseInt(entry.year, 10);
  if (Number.isFinite(year)) item.issued = { 'date-parts': [[year]] };
  if (entry.journal) item['container-title'] = plainBibText(entry.journal);
  for (const [bib, csl] of FIELDS) if (fields[bib] && item[csl] === undefined) item[csl] = plainBibText(fields[bib]);
  if (fields.pages) item.page = plainBibText(fields.pages).replace(/-+/g, '-');
  if (type === 'phdthesis') item.genre = '博士学位论文';
  if (type === 'mastersthesis') item.genre = '硕士学位论文';
  return item;
}
