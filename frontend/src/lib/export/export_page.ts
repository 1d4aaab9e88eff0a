// The standalone reading page an HTML export writes: the converter's body with numbered headings, a
// contents panel and an image viewer, its formulas already typeset. The file is whole by itself: KaTeX's
// style sheet and fonts and every image are inside it, and its policy loads nothing from anywhere and
// runs no script but its own; the document in it can neither leave the page (refresh, forms, pings)
// nor take the names the page's script looks up.
import { PAGE_SCRIPT, PAGE_SCRIPT_SHA256 } from './page_script';
import { PAGE_STYLE } from './page_style';
import { typesetMath } from './typeset_math';

export const CONTENT_POLICY = [
  "default-src 'none'",
  `script-src '${PAGE_SCRIPT_SHA256}'`,
  // KaTeX's layout and the converter's tables are inline style attributes.
  "style-src 'unsafe-inline'",
  'font-src data:',
  'img-src data:',
  "base-uri 'none'",
  "form-action 'none'",
].join('; ');

// The ids of the page's own parts; a document element claiming one loses its id.
export const PAGE_IDS = ['toc-wrapper', 'toc', 'content', 'img-modal', 'img-modal-img', 'toc-toggle'];

export interface ContentsEntry {
  level: number;
  id: string;
  text: string;
}

const ESCAPES: Record<string, string> = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' };

export function escapeHtml(text: string): string {
  return text.replace(/[&<>"']/g, (c) => ESCAPES[c]);
}

/** "1. ", "2.3 ", "2.3.1 ": the prefix for a heading of a level, counters already advanced. */
function numberPrefix(counters: number[], level: number): string {
  const joined = counters.slice(0, level).join('.');
  return level === 1 ? `${joined}. ` : `${joined} `;
}

/**
 * Numbers the h1–h3 headings under a root in place, turning each into plain text, and lists them.
 * A level-2 heading before any level-1 heading counts from 0 (0.1).
 */
export function numberHeadings(root: Element): ContentsEntry[] {
  const counters = [0, 0, 0];
  const entries: ContentsEntry[] = [];
  for (const heading of root.querySelectorAll('h1, h2, h3')) {
    // The converter's title block (title, author, date) is no section of the document.
    if (heading.closest('#title-block-header')) continue;
    const level = Number(heading.tagName[1]);
    counters[level - 1] += 1;
    counters.fill(0, level);
    // A heading written as HTML reaches here with the line breaks of its source.
    const text = numberPrefix(counters, level) + (heading.textContent ?? '').replace(/\s+/g, ' ').trim();
    heading.textContent = text;
    entries.push({ level, id: heading.id, text });
  }
  return entries;
}

// Elements a name makes into properties of document, where they would stand in for its methods.
const NAMED_ON_DOCUMENT = 'img[name], form[name], embed[name], object[name], iframe[name]';

/**
 * Takes out of the document what would act on opening or clicking (a refresh, a base address, links
 * to elsewhere, forms, pings) and what would shadow the page's script's lookups: forms go, their fields
 * stay.
 */
function disarm(body: Element): void {
  for (const element of body.querySelectorAll('meta, base, link')) element.remove();
  for (const form of body.querySelectorAll('form')) form.replaceWith(...form.childNodes);
  for (const element of body.querySelectorAll('[ping], [formaction]')) {
    element.removeAttribute('ping');
    element.removeAttribute('formaction');
  }
  for (const element of body.querySelectorAll(NAMED_ON_DOCUMENT)) element.removeAttribute('name');
  for (const element of body.querySelectorAll('object[id]')) element.removeAttribute('id');
  for (const id of PAGE_IDS) {
    for (const element of body.querySelectorAll(`[id="${id}"]`)) element.removeAttribute('id');
  }
}

/**
 * The converter's body, parsed in a document of its own (nothing in it loads or runs meanwhile), disarmed
 * and with its formulas typeset.
 */
export function convertedBody(html: string): Element {
  const doc = new DOMParser().parseFromString(html, 'text/html');
  let body: Element = doc.body;
  if (!body.innerHTML) {
    body = doc.createElement('div');
    body.innerHTML = html;
  }
  disarm(body);
  typesetMath(body);
  return body;
}

function contentsEntry(entry: ContentsEntry): string {
  const target = entry.id ? `#${entry.id}` : '#';
  return `<div class="toc-item level-${entry.level}"><a href="${escapeHtml(target)}">${escapeHtml(entry.text)}</a></div>`;
}

/** The page around a converted body (or the converter's text); katexCss is KaTeX's sheet with its fonts. */
export function buildExportPage(html: string | Element, name: string, katexCss = ''): string {
  const body = typeof html === 'string' ? convertedBody(html) : html;
  const entries = numberHeadings(body);
  const title = escapeHtml(name || '导出文档');
  return `<!DOCTYPE html>
<html lang="zh-CN">
<head>
<meta charset="UTF-8">
<meta http-equiv="Content-Security-Policy" content="${escapeHtml(CONTENT_POLICY)}">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>${title}</title>
<style>${katexCss}</style>
<style>${PAGE_STYLE}</style>
</head>
<body>
<div class="container">
<aside id="toc-wrapper"><strong>文档导航</strong><div id="toc" class="toc-list">${entries.map(contentsEntry).join('')}</div></aside>
<article id="content" class="markdown-body"><header class="doc-title">${escapeHtml(name)}</header>
${body.innerHTML}
</article>
</div>
<div id="img-modal" class="img-modal"><span class="close">×</span><img id="img-modal-img" alt=""></div>
<button id="toc-toggle" aria-label="目录">☰ 目录</button>
<script>${PAGE_SCRIPT}</script>
</body>
</html>
`;
}
