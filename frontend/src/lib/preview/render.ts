// Markdown with TeX mathematics to HTML for the preview. Mathematics is a token of the Markdown parser
// itself, so code (fenced, indented, inline, or a fence still open while typing) is the parser's to find
// and dollars inside it are never typeset; a formula leaves only a marker in the HTML, which the page
// replaces by the typeset formula.
import katex from 'katex';
import { Marked, Renderer, type Parser, type Tokens } from 'marked';
import { SEP } from '../paths';
import { isCrossReference, type CiteItem } from '../markdown/citations';
import {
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

// Typesetting is most of a render's work, and between two renders while typing nearly every formula stays
// as it was. The formulas of the last render are kept for the next one, and only those.
let lastFormulas = new Map<string, string>();
let theseFormulas = new Map<string, string>();

function typeset(tex: string, displayMode: boolean): string {
  const key = (displayMode ? 'D' : 'I') + tex;
  const html = theseFormulas.get(key) ?? lastFormulas.get(key) ?? typesetAnew(tex, displayMode);
  theseFormulas.set(key, html);
  return html;
}

// The document being rendered: the renderers add its formulas.
let current: PreviewDocument = { html: '', formulas: [], sources: [] };

function formulaMarker(tex: string, display: boolean): string {
  const html = display ? `<div class="math-display">${typeset(tex.trim(), true)}</div>` : typeset(tex.trim(), false);
  current.sources.push(tex);
  return marker(current.formulas.push(html) - 1);
}

const escapeAttribute = escapeHtml;

// The document being rendered: the renderers add its formulas and read its numbers.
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
 * The document converted, formulas typeset but not yet in place (see FORMULA_MARKER). Citations are
 * formatted when a formatter is given; without one they show as written and wantsCitations says that the
 * document has some.
 */
export function renderPreviewDocument(text: string, path: string, formatter?: CitationFormatter): PreviewDocument {
  const doc: PreviewDocument = { html: '', formulas: [], sources: [], wantsCitations: false };
  if (text === '') return doc;
  current = doc;
  theseFormulas = new Map();
  numbers = readDocument(text);
  const cited = numbers.citations.filter((c) => c.items.some((i) => !isCrossReference(i.id)));
  doc.wantsCitations = cited.length > 0;
  const formatted = formatter && cited.length ? formatter.format(cited) : null;
  citeHtml = new Map(formatted ? cited.map((c, i) => [c, formatted.citations[i]]) : []);
  const body = converter.parser(numbers.tokens) as string;
  const html = titleBlock(numbers) + body + referenceList(formatted?.bibliography ?? '');
  lastFormulas = theseFormulas;
  doc.html = absoluteImageSources(html, path);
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
