// Markdown with TeX mathematics to HTML for the preview. Mathematics is a token of the Markdown parser
// itself, so code (fenced, indented, inline, or a fence still open while typing) is the parser's to find
// and dollars inside it are never typeset; a formula leaves only a marker in the HTML, which the page
// replaces by the typeset formula.
import katex from 'katex';
import { Marked, Renderer, type Parser, type Token, type Tokens } from 'marked';
import { SEP } from '../paths';
import { isCrossReference, type CiteItem } from '../markdown/citations';
import {
  numberedIn,
  readDocument,
  type HeadingToken,
  type HtmlToken,
  type ImageToken,
  type MarkdownDocument,
  type TableToken,
} from '../markdown/document';
import { metaText } from '../markdown/front_matter';
import { MARKDOWN_OPTIONS, SYNTAX_EXTENSIONS, type CiteToken, type MathToken } from '../markdown/syntax';
import { captionNames, referenceNames } from './reference_names';
import type { CitationFormatter } from './citation_format';
import { lineBreaks } from '../line_breaks';

type RendererThis = { parser: Parser };

/**
 * Where formula n goes in PreviewDocument.html. Private-use characters pass through Markdown as plain
 * text, so a marker cannot turn the rest of its line into raw HTML.
 */
export const FORMULA_MARKER = /\uE000(\d+)\uE001/g;
const marker = (n: number) => `\uE000${n}\uE001`;
const IMG_SOURCE = /(<img\b[^>]*?\ssrc=")([^"]*)"/gi;
const ABSOLUTE_SOURCE = /^(?:https?:|file:|data:|\/\/)/i;

/** The converted document: its HTML with formula markers, and the typeset formulas they stand for. */
export interface PreviewDocument {
  html: string;
  formulas: string[];
  /** Each formula's source as written between its dollars, for a marker that lands inside an attribute. */
  sources: string[];
  /** The document cites bibliography entries. */
  wantsCitations?: boolean;
}

function escapeHtml(text: string): string {
  return text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');
}

function typesetAnew(tex: string, displayMode: boolean): string {
  try {
    return katex.renderToString(tex, { displayMode, throwOnError: false, trust: false });
  } catch {
    return displayMode ? `<pre>${escapeHtml(tex)}</pre>` : `<code>${escapeHtml(tex)}</code>`;
  }
}

// Typesetting is most of a render's work, and an edited block mostly keeps its formulas. Formulas
// typeset lately are kept for the next renders, the oldest dropped first.
const FORMULAS_KEPT = 5000;
const typesetFormulas = new Map<string, string>();

function typeset(tex: string, displayMode: boolean): string {
  const key = (displayMode ? 'D' : 'I') + tex;
  const html = typesetFormulas.get(key) ?? typesetAnew(tex, displayMode);
  typesetFormulas.delete(key);
  typesetFormulas.set(key, html);
  if (typesetFormulas.size > FORMULAS_KEPT) typesetFormulas.delete(typesetFormulas.keys().next().value as string);
  return html;
}

// The block being rendered: the renderers add its formulas.
let current: PreviewDocument = { html: '', formulas: [], sources: [] };

function formulaMarker(tex: string, display: boolean): string {
  const html = display ? `<div class="math-display">${typeset(tex.trim(), true)}</div>` : typeset(tex.trim(), false);
  current.sources.push(tex);
  return marker(current.formulas.push(html) - 1);
}

const escapeAttribute = escapeHtml;

// The document the block belongs to: the renderers read its numbers and formatted citations.
let numbers: MarkdownDocument = readDocument('');
let citeHtml = new Map<CiteToken, string>();

function renderMath(this: RendererThis, token: Tokens.Generic): string {
  const math = token as MathToken;
  const formula = formulaMarker(math.tex, math.display);
  if (math.number === undefined || !math.label) return formula;
  const tag = math.type === 'blockMath' ? 'div' : 'span';
  return `<${tag} class="equation" id="${escapeAttribute(math.label)}">${formula}<span class="eq-number">(${math.number})</span></${tag}>`;
}

function renderReference(item: CiteItem): string {
  const label = numbers.labels.get(item.id);
  const prefix = item.prefix ? `${escapeHtml(item.prefix)} ` : '';
  const suffix = item.suffix ? ` ${escapeHtml(item.suffix)}` : '';
  if (!label) return `${prefix}<span class="xref unresolved" title="${escapeAttribute(item.id)}">??</span>${suffix}`;
  const number = label.kind === 'eq' ? `(${label.number})` : String(label.number);
  const text = item.suppress ? number : `${referenceNames(numbers)[label.kind]} ${number}`;
  return `${prefix}<a class="xref" href="#${escapeAttribute(item.id)}">${escapeHtml(text)}</a>${suffix}`;
}

function renderCite(this: RendererThis, token: Tokens.Generic): string {
  const cite = token as CiteToken;
  const references = cite.items
    .filter((i) => isCrossReference(i.id))
    .map(renderReference)
    .join(', ');
  if (references && cite.items.every((i) => isCrossReference(i.id))) return references;
  const citation = citeHtml.get(cite) ?? `<span class="cite pending">${escapeHtml(cite.raw)}</span>`;
  return references ? `${references} ${citation}` : citation;
}

const defaults = new Renderer();

const headingNumber = (number: string) => `<span class="heading-number">${number}</span> `;

function renderHeading(this: RendererThis, token: Tokens.Heading): string | false {
  const number = (token as HeadingToken).number;
  if (!number) return false;
  const inline = this.parser.parseInline(token.tokens);
  return `<h${token.depth}>${headingNumber(number)}${inline}</h${token.depth}>\n`;
}

// Headings written as HTML carry their numbers just inside their open tags.
function renderHtml(token: Tokens.HTML | Tokens.Tag): string {
  const { text, numbers } = token as HtmlToken;
  if (!numbers) return text;
  let html = '';
  let from = 0;
  for (const { at, number } of numbers) {
    html += text.slice(from, at) + headingNumber(number);
    from = at;
  }
  return html + text.slice(from);
}

function imageHtml(token: ImageToken): string {
  const { href, text, title } = token;
  const values = token.attrs?.values ?? {};
  const style = ['width', 'height']
    .filter((k) => values[k])
    .map((k) => `${k}:${values[k]}`)
    .join(';');
  return `<img src="${escapeAttribute(href)}" alt="${escapeAttribute(text)}"${title ? ` title="${escapeAttribute(title)}"` : ''}${style ? ` style="${escapeAttribute(style)}"` : ''}>`;
}

function caption(kind: 'fig' | 'tbl', number: number | undefined, text: string): string {
  if (number === undefined) return text;
  const names = captionNames(numbers);
  return `${escapeHtml(`${kind === 'fig' ? names.figure : names.table} ${number}${names.delimiter} `)}${text}`;
}

function renderImage(this: RendererThis, token: Tokens.Image): string | false {
  const image = token as ImageToken;
  if (!image.attrs) return false;
  const html = imageHtml(image);
  return image.number === undefined
    ? html
    : `<span class="figure-inline" id="${escapeAttribute(image.attrs.id)}">${html}</span>`;
}

// A paragraph of one labelled image is a numbered figure with its alt text as caption.
function renderParagraph(this: RendererThis, token: Tokens.Paragraph): string | false {
  const only = token.tokens.length === 1 ? (token.tokens[0] as ImageToken) : undefined;
  if (only?.type !== 'image' || only.number === undefined || !only.attrs) return false;
  return `<figure id="${escapeAttribute(only.attrs.id)}">${imageHtml(only)}<figcaption>${caption('fig', only.number, escapeHtml(only.text))}</figcaption></figure>\n`;
}

function renderTable(this: RendererThis, token: Tokens.Table): string {
  const table = token as TableToken;
  const html = defaults.table.call(this as Renderer, token);
  if (table.caption === undefined) return html;
  const id = table.label ? ` id="${escapeAttribute(table.label)}"` : '';
  const text = this.parser.parseInline(inlineTokens(table.caption));
  return html.replace('<table>', `<table${id}><caption>${caption('tbl', table.number, text)}</caption>`);
}

const converter = new Marked({
  ...MARKDOWN_OPTIONS,
  extensions: [
    ...SYNTAX_EXTENSIONS,
    { name: 'blockMath', renderer: renderMath },
    { name: 'inlineMath', renderer: renderMath },
    { name: 'cite', renderer: renderCite },
  ] as never,
  renderer: {
    heading: renderHeading,
    html: renderHtml,
    image: renderImage,
    paragraph: renderParagraph,
    table: renderTable,
  } as never,
});

const inlineTokens = (text: string) => converter.Lexer.lexInline(text, converter.defaults);

/** The folder of a document path: everything before its last separator ("" when it has none). */
function folderOf(path: string): string {
  const at = path.lastIndexOf(SEP);
  return at < 0 ? '' : path.slice(0, at);
}

/** file:// address of a source written relative to the document's folder. */
function fileAddress(folder: string, source: string): string {
  const absolute = `${folder}/${source.replace(/\\/g, '/')}`;
  return `file://${absolute.startsWith('/') ? '' : '/'}${absolute}`;
}

function absoluteImageSources(html: string, path: string): string {
  const folder = folderOf(path);
  return html.replace(IMG_SOURCE, (whole, head: string, source: string) =>
    ABSOLUTE_SOURCE.test(source) ? whole : `${head}${fileAddress(folder, source)}"`,
  );
}

function titleBlock(doc: MarkdownDocument): string {
  const meta = doc.front?.meta ?? {};
  const lines = (['title', 'author', 'date'] as const)
    .map((key) => [key, metaText(meta[key])])
    .filter(([, text]) => text !== '')
    .map(([key, text]) => `<p class="${key}">${converter.parseInline(text) as string}</p>`);
  return lines.length ? `<header class="title-block">${lines.join('')}</header>\n` : '';
}

function referenceList(html: string): string {
  return html
    ? `<section class="references" id="refs"><p class="references-title">References</p>${html}</section>\n`
    : '';
}

/**
 * One piece of the preview: a top-level block of the document (or a run of them that raw HTML holds
 * open), the title block or the reference list.
 */
export interface PreviewBlock {
  /** Its first source line, counted from 0, and the line after its last. */
  start: number;
  end: number;
  /** Blocks of equal keys render alike: the key holds the text and all the document tells the block. */
  key: string;
  render(): PreviewDocument;
}

export interface PreviewReading {
  blocks: PreviewBlock[];
  /** The document cites bibliography entries. */
  wantsCitations: boolean;
}

// Tokens that put nothing in the preview: blank lines, link definitions, a table's caption paragraph.
const SILENT = new Set(['space', 'def']);
const VOID_TAGS = /^(?:area|base|br|col|embed|hr|img|input|link|meta|source|track|wbr)$/i;
const TAG = /<(\/?)([a-z][a-z0-9-]*)[^>]*?(\/?)>/gi;

/** Elements raw HTML opens and leaves open (negative when it closes more than it opens). */
function openElements(html: string): number {
  let open = 0;
  for (const [, closing, name, selfClosing] of html.matchAll(TAG)) {
    if (VOID_TAGS.test(name) || selfClosing) continue;
    open += closing ? -1 : 1;
  }
  return open;
}

/** A group of tokens' text and what its key holds of its own; kept while its tokens are. */
interface GroupText {
  raw: string;
  lines: number;
  /** Its lines without the blank ones at its end (at least one). */
  shownLines: number;
  silent: boolean;
  /** The text and the link targets the group reads: fixed for the same tokens. */
  own: string;
  /** The last key made for it, with the document's part it was made from. */
  key?: { from: string; key: string };
}

// Kept for groups of a single token (nearly all), whose token the lexer keeps across edits elsewhere:
// a long document's unchanged blocks then make no new text, and their keys stay the same strings.
const groupTexts = new WeakMap<Token, GroupText>();

function readGroup(group: Token[]): GroupText {
  const raw = group.map((t) => t.raw).join('');
  const targets = group
    .flatMap(numberedIn)
    .filter(({ token }) => token.type === 'link' || token.type === 'image')
    .map(({ token }) => `${(token as Tokens.Link).href}\u0001${(token as Tokens.Link).title ?? ''}`);
  return {
    raw,
    lines: lineBreaks(raw),
    shownLines: Math.max(1, lineBreaks(raw.replace(/\n+$/, '')) + 1),
    silent: group.every((t) => SILENT.has(t.type)),
    own: `${raw}\u0003${targets.join('\u0002')}`,
  };
}

function groupText(group: Token[]): GroupText {
  if (group.length > 1) return readGroup(group);
  let text = groupTexts.get(group[0]);
  if (!text) groupTexts.set(group[0], (text = readGroup(group)));
  return text;
}

// What a block's HTML takes from the rest of the document: heading and label numbers, captions, the
// citations' text. (The link definitions it reads are in its own part.)
function borrowed(tokens: Token[]): string {
  const parts: string[] = [];
  for (const { token } of tokens.flatMap(numberedIn)) {
    if (token.type === 'link') continue;
    if (token.type === 'table') {
      const table = token as TableToken;
      parts.push(`t${table.number ?? ''}\u0001${table.caption ?? ''}\u0001${table.label ?? ''}`);
    } else if (token.type === 'html') {
      const numbers = (token as HtmlToken).numbers ?? [];
      if (numbers.length) parts.push(`h${numbers.map((n) => n.number).join(' ')}`);
    } else if (token.type === 'cite') parts.push(`c${renderCite.call(null as never, token)}`);
    else parts.push(`${token.type[0]}${(token as { number?: number | string }).number ?? ''}`);
  }
  return parts.join('\u0002');
}

/** The group's key: equal keys render alike. */
function keyOf(group: Token[], text: GroupText, context: string): string {
  const from = `${context}${borrowed(group)}\u0003`;
  if (text.key?.from !== from) text.key = { from, key: from + text.own };
  return text.key.key;
}

function block(start: number, end: number, key: string, html: () => string): PreviewBlock {
  return {
    start,
    end,
    key,
    render() {
      const doc: PreviewDocument = { html: '', formulas: [], sources: [] };
      current = doc;
      doc.html = html();
      return doc;
    },
  };
}

/** Consecutive top-level tokens grouped into blocks; raw HTML left open holds the blocks up to its end. */
function tokenGroups(tokens: Token[]): Token[][] {
  const groups: Token[][] = [];
  let open = 0;
  for (const token of tokens) {
    if (open > 0) groups[groups.length - 1].push(token);
    else groups.push([token]);
    if (token.type === 'html') open = Math.max(0, open + openElements(token.raw));
  }
  return groups;
}

/**
 * The document read into blocks, each rendered on demand. The document-wide state (numbers, link
 * definitions, formatted citations) is read here, once; a block's key changes when what it shows does.
 * Citations are formatted when a formatter is given; without one they show as written.
 */
export function readPreview(text: string, path: string, formatter?: CitationFormatter): PreviewReading {
  const doc = readDocument(text);
  const cited = doc.citations.filter((c) => c.items.some((i) => !isCrossReference(i.id)));
  const formatted = formatter && cited.length ? formatter.format(cited) : null;
  const cites = new Map(formatted ? cited.map((c, i) => [c, formatted.citations[i]]) : []);
  const use = () => {
    numbers = doc;
    citeHtml = cites;
  };
  use();
  const context = `${path}\u0003${text.slice(0, doc.front?.length ?? 0)}\u0003`;
  const blocks: PreviewBlock[] = [];
  const frontLines = doc.front?.lines ?? 0;
  const title = titleBlock(doc);
  if (title) blocks.push(block(0, frontLines, context + title, () => title));
  let line = frontLines;
  for (const group of tokenGroups(doc.tokens)) {
    const start = line;
    const piece = groupText(group);
    line += piece.lines;
    if (piece.silent) continue;
    blocks.push(
      block(start, start + piece.shownLines, keyOf(group, piece, context), () => {
        use();
        return absoluteImageSources(converter.parser(group) as string, path);
      }),
    );
  }
  const references = referenceList(formatted?.bibliography ?? '');
  if (references) blocks.push(block(line, line + 1, context + references, () => references));
  return { blocks, wantsCitations: cited.length > 0 };
}

/**
 * The document converted, formulas typeset but not yet in place (see FORMULA_MARKER). Citations are
 * formatted when a formatter is given; without one they show as written and wantsCitations says that the
 * document has some.
 */
export function renderPreviewDocument(text: string, path: string, formatter?: CitationFormatter): PreviewDocument {
  if (text === '') return { html: '', formulas: [], sources: [], wantsCitations: false };
  const reading = readPreview(text, path, formatter);
  const doc = joinDocuments(reading.blocks.map((b) => b.render()));
  doc.wantsCitations = reading.wantsCitations;
  return doc;
}

/** Converted documents as one, each one's HTML passed through wrap, formula markers renumbered. */
export function joinDocuments(
  parts: PreviewDocument[],
  wrap = (html: string, _index: number) => html,
): PreviewDocument {
  const doc: PreviewDocument = { html: '', formulas: [], sources: [] };
  const html = parts.map((part, i) => {
    const offset = doc.formulas.length;
    doc.formulas.push(...part.formulas);
    doc.sources.push(...part.sources);
    return wrap(
      part.html.replace(FORMULA_MARKER, (_, n: string) => marker(Number(n) + offset)),
      i,
    );
  });
  doc.html = html.join('');
  return doc;
}

/**
 * The preview's HTML as one text, formulas in place. Not sanitised: the page shows documents only
 * through previewFragment.
 */
export function renderPreviewHtml(text: string, path: string, formatter?: CitationFormatter): string {
  const doc = renderPreviewDocument(text, path, formatter);
  return doc.html.replace(FORMULA_MARKER, (_, n: string) => doc.formulas[Number(n)]);
}
