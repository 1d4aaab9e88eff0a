// Markdown with TeX mathematics to HTML for the preview. Code is set aside before mathematics is looked
// for, so dollars inside code are never typeset; formulas are typeset first and stand behind markers
// while Markdown is converted, so the conversion cannot take their markup apart.
import katex from 'katex';
import { marked } from 'marked';
import { SEP } from '../paths';

const FENCED_CODE = /```[\s\S]*?```/g;
const INLINE_CODE = /`[^`\n]+`/g;
const DISPLAY_MATH = /\$\$([\s\S]*?)\$\$/g;
const INLINE_MATH = /\$([^$\n]+?)\$/g;
const CODE_PLACEHOLDER = /<!--CODE(?:BLOCK|INLINE)(\d+)-->/g;
/**
 * Where formula n goes in PreviewDocument.html. A display formula waits behind an HTML comment, which
 * Markdown keeps as a block of its own, and gets this marker after the conversion. An inline formula has
 * it from the start: a comment at the start of a line would turn the rest of that line into raw HTML,
 * while private-use characters pass through Markdown as plain text.
 */
export const FORMULA_MARKER = /\uE000(\d+)\uE001/g;
const marker = (n: number) => `\uE000${n}\uE001`;
const DISPLAY_PLACEHOLDER = /<!--MATHBLOCK(\d+)-->/g;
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

function setCodeAside(text: string, code: string[]): string {
  const aside = (kind: string) => (piece: string) => `<!--CODE${kind}${code.push(piece) - 1}-->`;
  return text.replace(FENCED_CODE, aside('BLOCK')).replace(INLINE_CODE, aside('INLINE'));
}

/** Adds a formula and returns its number. */
function addFormula(doc: PreviewDocument, tex: string, html: string): number {
  doc.sources.push(tex);
  return doc.formulas.push(html) - 1;
}

function typesetMath(text: string, doc: PreviewDocument): string {
  return text
    .replace(DISPLAY_MATH, (_, tex: string) => {
      const html = `<div class="math-display">${typeset(tex.trim(), true)}</div>`;
      return `<!--MATHBLOCK${addFormula(doc, tex, html)}-->`;
    })
    .replace(INLINE_MATH, (_, tex: string) => marker(addFormula(doc, tex, typeset(tex.trim(), false))));
}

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
  const code: string[] = [];
  theseFormulas = new Map();
  let source = typesetMath(setCodeAside(text, code), doc);
  lastFormulas = theseFormulas;
  source = source.replace(CODE_PLACEHOLDER, (_, n: string) => code[Number(n)]);
  const html = marked.parse(source, { gfm: true, breaks: true, async: false }) as string;
  doc.html = absoluteImageSources(html.replace(DISPLAY_PLACEHOLDER, (_, n: string) => marker(Number(n))), path);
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
