// One pass over a document's tokens gives what is document-wide: the numbered headings the outline and
// the preview share (those written as HTML too, since the preview draws them and the exported page
// numbers them), and the numbers of labelled figures, tables and equations, in document order and by
// the same rules as the export's cross-reference filter. It also gives images their "{...}" attributes
// and tables their ": caption {#tbl:id}" paragraphs, which the parser leaves as text.
import type { Token, Tokens, TokensList } from 'marked';
import type { CiteToken, MathToken } from './syntax';
import { relex, type Lexed } from './relex';
import { readFrontMatter, type FrontMatter } from './front_matter';
import { htmlHeadings } from './html_headings';
import { lineBreaks } from '../line_breaks';

export interface Heading {
  level: number;
  text: string;
  /** "1.", "1.2", ... as both the outline and the preview show it. */
  number: string;
  line: number;
}

export interface Label {
  kind: 'fig' | 'tbl' | 'eq';
  number: number;
}

export interface ImageToken extends Tokens.Image {
  attrs?: Attributes;
  number?: number;
}

export interface TableToken extends Tokens.Table {
  caption?: string;
  label?: string;
  number?: number;
}

export interface HeadingToken extends Tokens.Heading {
  number?: string;
}

/** Raw HTML; `numbers` places the number of each heading it opens (after the open tag, at `at`). */
export interface HtmlToken extends Tokens.HTML {
  numbers?: { at: number; number: string }[];
}

export interface Attributes {
  id: string;
  classes: string[];
  values: Record<string, string>;
}

export interface MarkdownDocument {
  front: FrontMatter | null;
  tokens: TokensList;
  headings: Heading[];
  labels: Map<string, Label>;
  citations: CiteToken[];
}

const OUTLINE_LEVELS = 4;
const ATTRIBUTES = /^\{([^{}\n]*)\}/;
const CAPTION = /^(?:Table)?:[ \t]+(.*?)(?:[ \t]*\{#(tbl:[^}\s]+)\})?[ \t]*\n?$/;

export function parseAttributes(inner: string): Attributes {
  const attrs: Attributes = { id: '', classes: [], values: {} };
  for (const part of inner.trim().split(/\s+/)) {
    if (part.startsWith('#')) attrs.id = part.slice(1);
    else if (part.startsWith('.')) attrs.classes.push(part.slice(1));
    else if (part.includes('=')) {
      const at = part.indexOf('=');
      attrs.values[part.slice(0, at)] = part.slice(at + 1).replace(/^"(.*)"$/, '$1');
    }
  }
  return attrs;
}

// "![a](x.png){#fig:one width=50%}": the braces follow the image as text.
function absorbImageAttributes(list: Token[]): void {
  for (let i = 0; i + 1 < list.length; i++) {
    const next = list[i + 1];
    if (list[i].type !== 'image' || next.type !== 'text') continue;
    const m = ATTRIBUTES.exec((next as Tokens.Text).text);
    if (!m) continue;
    (list[i] as ImageToken).attrs = parseAttributes(m[1]);
    const text = next as Tokens.Text;
    text.text = text.text.slice(m[0].length);
    text.raw = text.raw.slice(m[0].length);
    if (text.text === '') list.splice(i + 1, 1);
  }
}

const neighbour = (list: Token[], from: number, step: number) => {
  let i = from + step;
  while (list[i]?.type === 'space') i += step;
  return list[i]?.type === 'table' && !(list[i] as TableToken).caption ? i : -1;
};

// A one-line paragraph ": caption" beside a table (after it, else before) is that table's caption.
function absorbTableCaptions(list: Token[]): void {
  for (let i = 0; i < list.length; i++) {
    if (list[i].type !== 'paragraph') continue;
    const m = CAPTION.exec(list[i].raw);
    if (!m) continue;
    const at = neighbour(list, i, 1) >= 0 ? neighbour(list, i, 1) : neighbour(list, i, -1);
    if (at < 0) continue;
    const table = list[at] as TableToken;
    table.caption = m[1];
    table.label = m[2];
    // Left as an empty token of the same text, so the lines of the blocks after it still count right.
    list[i] = { type: 'space', raw: list[i].raw };
  }
}

function children(token: Token): Token[][] {
  const t = token as Token & { tokens?: Token[]; items?: Token[] };
  if (token.type === 'table') {
    const table = token as Tokens.Table;
    return [...table.header.map((c) => c.tokens), ...table.rows.flatMap((r) => r.map((c) => c.tokens))];
  }
  if (token.type === 'list') return [t.items ?? []];
  return t.tokens ? [t.tokens] : [];
}

/** A token the document pass numbers or reads, or whose target the preview reads, where it stands. */
export interface Numbered {
  token: Token;
  /** Its line, counted from the first line of the top-level block holding it. */
  line: number;
  list: Token[];
  index: number;
}

const NUMBERED = new Set(['heading', 'html', 'image', 'link', 'table', 'blockMath', 'inlineMath', 'cite']);

function collect(list: Token[], line: number, found: Numbered[]): void {
  absorbTableCaptions(list);
  absorbImageAttributes(list);
  for (const [index, token] of list.entries()) {
    if (NUMBERED.has(token.type)) found.push({ token, line, list, index });
    for (const inner of children(token)) collect(inner, line, found);
    line += lineBreaks(token.raw);
  }
}

/** What the pass reads of a top-level block. */
interface BlockReading {
  numbered: Numbered[];
  lines: number;
}

// A block kept from the last reading keeps what was read of it: the pass then touches only what it
// numbers, not every token or line of a long document.
const blockReadings = new WeakMap<Token, BlockReading>();

function readBlock(block: Token): BlockReading {
  let reading = blockReadings.get(block);
  if (!reading) {
    const numbered: Numbered[] = [];
    if (NUMBERED.has(block.type)) numbered.push({ token: block, line: 0, list: [block], index: 0 });
    for (const inner of children(block)) collect(inner, 0, numbered);
    reading = { numbered, lines: lineBreaks(block.raw) };
    blockReadings.set(block, reading);
  }
  return reading;
}

/** What the pass numbers or reads in a top-level block (the block included), in document order. */
export const numberedIn = (block: Token): Numbered[] => readBlock(block).numbered;

class DocumentPass {
  headings: Heading[] = [];
  labels = new Map<string, Label>();
  citations: CiteToken[] = [];
  private counters = [0, 0, 0, 0];
  private counts = { fig: 0, tbl: 0, eq: 0 };

  walk(blocks: Token[], line: number): void {
    absorbTableCaptions(blocks);
    for (const block of blocks) {
      const { numbered, lines } = readBlock(block);
      for (const n of numbered) this.visit(n.token, line + n.line, n.list, n.index);
      line += lines;
    }
  }

  // A label defined twice keeps its first number, as the filter does.
  private define(id: string | undefined, kind: Label['kind']): number | undefined {
    if (!id) return undefined;
    const number = ++this.counts[kind];
    if (!this.labels.has(id)) this.labels.set(id, { kind, number });
    return number;
  }

  private visit(token: Token, line: number, list: Token[], index: number): void {
    if (token.type === 'heading') this.heading(token as HeadingToken, line);
    else if (token.type === 'html') this.htmlHeadings(token as HtmlToken, line, list, index);
    else if (token.type === 'image') {
      const image = token as ImageToken;
      if (image.attrs?.id.startsWith('fig:')) image.number = this.define(image.attrs.id, 'fig');
    } else if (token.type === 'table') {
      const table = token as TableToken;
      table.number = this.define(table.label, 'tbl');
    } else if (token.type === 'blockMath' || token.type === 'inlineMath') {
      const math = token as MathToken;
      math.number = this.define(math.label, 'eq');
    } else if (token.type === 'cite') this.citations.push(token as CiteToken);
  }

  private heading(token: HeadingToken, line: number): void {
    token.number = this.number(token.depth, token.text.trim(), line);
  }

  // An inline open tag's heading text is in the tokens after it, up to its closing tag.
  private htmlHeadings(token: HtmlToken, line: number, list: Token[], index: number): void {
    token.numbers = undefined;
    const after = token.block
      ? ''
      : list
          .slice(index + 1)
          .map((t) => ('text' in t ? t.text : t.raw) as string)
          .join('');
    for (const found of htmlHeadings(token.text, after)) {
      const number = this.number(found.level, found.text, line + found.line);
      if (number) (token.numbers ??= []).push({ at: found.at, number });
    }
  }

  private number(level: number, text: string, line: number): string | undefined {
    if (level > OUTLINE_LEVELS) return undefined;
    this.counters[level - 1]++;
    this.counters.fill(0, level);
    const parts = this.counters.slice(0, level);
    const number = level === 1 ? `${parts[0]}.` : parts.join('.');
    this.headings.push({ level, text, number, line });
    return number;
  }
}

// The last text read: a reading of an edit of it lexes only the blocks the edit touched.
let last: { text: string; body: Lexed; doc: MarkdownDocument } | null = null;

/** The document read once: front matter, tokens of the rest, and what is numbered. */
export function readDocument(text: string): MarkdownDocument {
  if (last?.text === text) return last.doc;
  const front = readFrontMatter(text);
  const body = relex(last?.body ?? null, front ? text.slice(front.length) : text);
  const pass = new DocumentPass();
  pass.walk(body.tokens, front?.lines ?? 0);
  const doc = { front, tokens: body.tokens, headings: pass.headings, labels: pass.labels, citations: pass.citations };
  last = { text, body, doc };
  return doc;
}
