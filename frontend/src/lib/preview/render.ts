// Markdown with TeX mathematics to HTML for the preview. Mathematics is a token of the Markdown parser
// itself, so code (fenced, indented, inline, or a fence still open while typing) is the parser's to find
// and dollars inside it are never typeset; a formula leaves only a marker in the HTML, which the page
// replaces by the typeset formula.
import katex from 'katex';
import { Marked, type TokenizerAndRendererExtension, type Tokens } from 'marked';
import { SEP } from '../paths';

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

interface MathToken extends Tokens.Generic {
  tex: string;
  display: boolean;
}

const INLINE_MATH = /^(?:\$\$([\s\S]*?)\$\$|\$([^$\n]+?)\$)/;
// A formula of its own lines: from "$$" at a block's start to the next "$$", with nothing after it on its line.
const BLOCK_MATH = /^\$\$([\s\S]*?)\$\$[ \t]*(?:\n|$)/;
// Where a paragraph may end before a formula block: a "$$" at a line start, or a blank line. The search
// stops at the paragraph's end, so finding the next block start never reads the rest of the document.
const PARAGRAPH_END = /\n(?:\$\$|[ \t]*\n)/g;

const blockMath: TokenizerAndRendererExtension = {
  name: 'blockMath',
  level: 'block',
  start(src) {
    PARAGRAPH_END.lastIndex = 0;
    const end = PARAGRAPH_END.exec(src);
    if (!end || end[0] !== '\n$$') return undefined;
    return BLOCK_MATH.test(src.slice(end.index + 1)) ? end.index + 1 : undefined;
  },
  tokenizer(src) {
    const m = BLOCK_MATH.exec(src);
    return m ? { type: 'blockMath', raw: m[0], tex: m[1], display: true } : undefined;
  },
  renderer: (token) => formulaMarker((token as MathToken).tex, true),
};

const inlineMath: TokenizerAndRendererExtension = {
  name: 'inlineMath',
  level: 'inline',
  start(src) {
    const at = src.indexOf('$');
    return at < 0 ? undefined : at;
  },
  tokenizer(src) {
    const m = INLINE_MATH.exec(src);
    if (!m) return undefined;
    const display = m[1] !== undefined;
    return { type: 'inlineMath', raw: m[0], tex: display ? m[1] : m[2], display };
  },
  renderer: (token) => formulaMarker((token as MathToken).tex, (token as MathToken).display),
};

const converter = new Marked({ gfm: true, breaks: true, async: false, extensions: [blockMath, inlineMath] });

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

/** The document converted, formulas typeset but not yet in place (see FORMULA_MARKER). */
export function renderPreviewDocument(text: string, path: string): PreviewDocument {
  const doc: PreviewDocument = { html: '', formulas: [], sources: [] };
  if (text === '') return doc;
  current = doc;
  theseFormulas = new Map();
  const html = converter.parse(text) as string;
  lastFormulas = theseFormulas;
  doc.html = absoluteImageSources(html, path);
  return doc;
}

/**
 * The preview's HTML as one text, formulas in place. Not sanitised: the page shows documents only
 * through previewFragment.
 */
export function renderPreviewHtml(text: string, path: string): string {
  const doc = renderPreviewDocument(text, path);
  return doc.html.replace(FORMULA_MARKER, (_, n: string) => doc.formulas[Number(n)]);
}
