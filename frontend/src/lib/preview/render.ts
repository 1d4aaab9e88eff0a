// Markdown with TeX mathematics to HTML for the preview. Code is set aside before mathematics is looked
// for, so dollars inside code are never typeset; formulas are typeset first and hidden behind placeholders
// so the Markdown conversion cannot take their markup apart.
import katex from 'katex';
import { marked } from 'marked';
import { SEP } from '../paths';

const FENCED_CODE = /```[\s\S]*?```/g;
const INLINE_CODE = /`[^`\n]+`/g;
const DISPLAY_MATH = /\$\$([\s\S]*?)\$\$/g;
const INLINE_MATH = /\$([^$\n]+?)\$/g;
const CODE_PLACEHOLDER = /<!--CODE(?:BLOCK|INLINE)(\d+)-->/g;
// A display formula becomes an HTML comment, which Markdown keeps as a block of its own. An inline formula
// must stay inside its paragraph: a comment at the start of a line would turn the rest of that line into
// raw HTML, so inline formulas stand behind private-use characters, which Markdown passes as plain text.
const MATH_PLACEHOLDER = /<!--MATHBLOCK(\d+)-->|\uE000MATHINLINE(\d+)\uE001|<[^<>]*>/g;
const INLINE_PLACEHOLDER = /\uE000MATHINLINE(\d+)\uE001/g;
const IMG_SOURCE = /(<img\b[^>]*?\ssrc=")([^"]*)"/gi;
const ABSOLUTE_SOURCE = /^(?:https?:|file:|data:|\/\/)/i;

function escapeHtml(text: string): string {
  return text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');
}

function typeset(tex: string, displayMode: boolean): string {
  try {
    return katex.renderToString(tex, { displayMode, throwOnError: false, trust: false });
  } catch {
    return displayMode ? `<pre>${escapeHtml(tex)}</pre>` : `<code>${escapeHtml(tex)}</code>`;
  }
}

function setCodeAside(text: string, code: string[]): string {
  const aside = (kind: string) => (piece: string) => `<!--CODE${kind}${code.push(piece) - 1}-->`;
  return text.replace(FENCED_CODE, aside('BLOCK')).replace(INLINE_CODE, aside('INLINE'));
}

interface Formula {
  tex: string;
  html: string;
}

function typesetMath(text: string, math: Formula[]): string {
  return text
    .replace(DISPLAY_MATH, (_, tex: string) => {
      math.push({ tex, html: `<div class="math-display">${typeset(tex.trim(), true)}</div>` });
      return `<!--MATHBLOCK${math.length - 1}-->`;
    })
    .replace(INLINE_MATH, (_, tex: string) => {
      math.push({ tex, html: typeset(tex.trim(), false) });
      return `\uE000MATHINLINE${math.length - 1}\uE001`;
    });
}

// Typeset markup cannot live inside a tag (an image's alt text, a title): there the formula's source
// stands, as written.
function putMathBack(html: string, math: Formula[]): string {
  return html.replace(MATH_PLACEHOLDER, (piece, block?: string, inline?: string) => {
    if (block !== undefined || inline !== undefined) return math[Number(block ?? inline)].html;
    return piece.replace(INLINE_PLACEHOLDER, (_, n: string) => escapeHtml(`$${math[Number(n)].tex}$`));
  });
}

/** The folder of a document path: everything before its last separator ("" when it has none). */
function folderOf(path: string): string {
  const at = path.lastIndexOf(SEP);
  return at < 0 ? '' : path.slice(0, at);
}

/** file:// address of a source written relative to the document's folder. */
export function fileAddress(folder: string, source: string): string {
  const absolute = `${folder}/${source.replace(/\\/g, '/')}`;
  return `file://${absolute.startsWith('/') ? '' : '/'}${absolute}`;
}

function absoluteImageSources(html: string, path: string): string {
  const folder = folderOf(path);
  return html.replace(IMG_SOURCE, (whole, head: string, source: string) =>
    ABSOLUTE_SOURCE.test(source) ? whole : `${head}${fileAddress(folder, source)}"`,
  );
}

/**
 * The preview's HTML for a document's text, not yet sanitised: the page must pass it through
 * sanitizePreviewHtml before showing it.
 */
export function renderPreviewHtml(text: string, path: string): string {
  if (text === '') return '';
  const code: string[] = [];
  const math: Formula[] = [];
  let source = typesetMath(setCodeAside(text, code), math);
  source = source.replace(CODE_PLACEHOLDER, (_, n: string) => code[Number(n)]);
  const html = marked.parse(source, { gfm: true, breaks: true, async: false }) as string;
  return absoluteImageSources(putMathBack(html, math), path);
}
