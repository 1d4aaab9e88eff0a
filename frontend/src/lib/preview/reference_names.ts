// The words before figure, table and equation numbers. The export's cross-reference filter takes them
// from the document's metadata when it sets them (figureTitle, tblPrefix, ...), so the preview does too.
import type { MarkdownDocument } from '../markdown/document';
import { metaText } from '../markdown/front_matter';

const DEFAULTS = {
  figureTitle: '图',
  tableTitle: '表',
  figPrefix: '图',
  tblPrefix: '表',
  eqnPrefix: '式',
  titleDelim: ':',
};

function names(doc: MarkdownDocument): typeof DEFAULTS {
  const meta = doc.front?.meta ?? {};
  const read = (key: keyof typeof DEFAULTS) => (meta[key] === undefined ? DEFAULTS[key] : metaText(meta[key]));
  return Object.fromEntries(
    Object.keys(DEFAULTS).map((key) => [key, read(key as keyof typeof DEFAULTS)]),
  ) as typeof DEFAULTS;
}

/** "图 1: " and "表 1: " before captions. */
export function captionNames(doc: MarkdownDocument): { figure: string; table: string; delimiter: string } {
  const n = names(doc);
  return { figure: n.figureTitle, table: n.tableTitle, delimiter: n.titleDelim };
}

/** "图 1", "表 1", "式 (1)" in references. */
export function referenceNames(doc: MarkdownDocument): Record<'fig' | 'tbl' | 'eq', string> {
  const n = names(doc);
  return { fig: n.figPrefix, tbl: n.tblPrefix, eq: n.eqnPrefix };
}
