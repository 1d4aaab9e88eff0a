// Citations and cross-references as the export reads them: "[@a; see @b, p. 3]" in brackets (where
// "-@key" asks for the number alone), or a bare "@key". Keys of the form fig:x, tbl:x and eq:x name a
// labelled figure, table or equation; any other key names a bibliography entry.

export interface CiteItem {
  id: string;
  prefix: string;
  suffix: string;
  /** "-@key": the number without its prefix. */
  suppress: boolean;
}

export interface CiteSpan {
  raw: string;
  items: CiteItem[];
  bracketed: boolean;
}

const KEY = String.raw`\w(?:[\w:.#$%&+?<>~/-]*\w)?`;
const BARE = new RegExp(String.raw`^@(${KEY})`);
const ITEM = new RegExp(String.raw`^([\s\S]*?)(-?)@(${KEY})([\s\S]*)$`);
const BRACKETED = /^\[([^[\]]*@[^[\]]*)\](?![([])/;

export const isCrossReference = (id: string) => /^(fig|tbl|eq):/.test(id);

function item(part: string): CiteItem | null {
  const m = ITEM.exec(part);
  if (!m) return null;
  return { id: m[3], prefix: m[1].trim(), suffix: m[4].replace(/^\s*,?\s*/, '').trim(), suppress: m[2] === '-' };
}

/** The citation at the start of src (inline text), or null. */
export function citationAt(src: string): CiteSpan | null {
  const bracketed = BRACKETED.exec(src);
  if (bracketed) {
    const items = bracketed[1].split(';').map(item);
    if (items.every((i) => i !== null)) return { raw: bracketed[0], items: items as CiteItem[], bracketed: true };
    return null;
  }
  const bare = BARE.exec(src);
  if (!bare) return null;
  return { raw: bare[0], items: [{ id: bare[1], prefix: '', suffix: '', suppress: false }], bracketed: false };
}

/** Where, in inline text, a citation may start: "[" before an "@", or an "@" that no word precedes. */
export function citationStart(src: string): number | undefined {
  const at = src.search(/\[[^[\]]*@|(?<![\w@])@\w/);
  return at < 0 ? undefined : at;
}
