// The only way a document's HTML enters the page. The document's own markup passes the sanitiser, which
// keeps only the elements and attributes listed below: what papers write (text, headings, lists, tables,
// figures, images, links, code, folded sections, static SVG drawings and MathML). Anything else is dropped,
// so a feature the platform adds later (a popover, an invoker command, a dialog) never reaches the page:
// those open layers above the whole app, beyond the preview's containment. Every image source becomes an
// address this page can load.
// The typeset formulas are put in afterwards: KaTeX made them with trust off, so they carry no links, no
// classes, ids, styles or attributes from the document, and every text of the document in them is
// escaped. Sanitising that markup as well would cost several times the whole render.
import DOMPurify, { type DOMPurify as Purifier } from 'dompurify';
import { pageImageUrl } from '../images/addresses';
import { FORMULA_MARKER, joinDocuments, type PreviewDocument } from './render';

const SVG_NS = 'http://www.w3.org/2000/svg';
const MATHML_NS = 'http://www.w3.org/1998/Math/MathML';

// Any element may carry these. data-block marks the wrappers previewNodes sanitises blocks in.
const COMMON_ATTRIBUTES = ['id', 'class', 'style', 'title', 'lang', 'dir', 'aria-hidden', 'aria-label', 'data-block'];

const CELL = ['align', 'valign', 'colspan', 'rowspan', 'width', 'height', 'nowrap', 'bgcolor'];
const ALIGNED = ['align'];

// HTML elements and the attributes each may carry beyond the common ones.
const HTML_ELEMENTS: Record<string, readonly string[]> = {
  ...Object.fromEntries(
    [
      ...['span', 'br', 'wbr', 'hr', 'pre', 'code', 'kbd', 'samp', 'var', 'tt', 'em', 'strong', 'b', 'i', 'u'],
      ...['s', 'strike', 'mark', 'small', 'big', 'sub', 'sup', 'cite', 'abbr', 'dfn', 'bdi', 'ruby', 'rt', 'rp'],
      ...['dl', 'dt', 'dd', 'figure', 'figcaption', 'summary', 'caption', 'thead', 'tbody', 'tfoot', 'center'],
      ...['section', 'article', 'aside', 'header', 'footer', 'nav', 'address', 'hgroup'],
    ].map((name) => [name, []]),
  ),
  ...Object.fromEntries(['p', 'div', 'h1', 'h2', 'h3', 'h4', 'h5', 'h6'].map((name) => [name, ALIGNED])),
  bdo: [],
  blockquote: [],
  q: [],
  del: ['datetime'],
  ins: ['datetime'],
  time: ['datetime'],
  font: ['color', 'face', 'size'],
  a: ['href', 'name'],
  img: ['src', 'alt', 'width', 'height', 'align', 'border'],
  ul: ['type'],
  ol: ['start', 'reversed', 'type'],
  li: ['value'],
  details: ['open'],
  table: ['align', 'border', 'cellpadding', 'cellspacing', 'width', 'bgcolor'],
  colgroup: ['span', 'width'],
  col: ['span', 'width', 'align', 'valign'],
  tr: ['align', 'valign', 'bgcolor'],
  th: [...CELL, 'scope', 'abbr'],
  td: CELL,
  // Task lists' boxes; other inputs go (see keepOnlyCheckboxes).
  input: ['type', 'checked', 'disabled'],
};

// Static drawings: shapes, text, gradients, markers, clips and simple filters. No scripts, animation,
// foreign content, images or references to other documents.
const SVG_ELEMENTS = [
  ...['svg', 'g', 'defs', 'title', 'desc', 'a', 'path', 'rect', 'circle', 'ellipse', 'line', 'polyline'],
  ...['polygon', 'text', 'tspan', 'lineargradient', 'radialgradient', 'stop', 'clippath', 'mask', 'marker'],
  ...['pattern', 'filter', 'fegaussianblur', 'feoffset', 'feblend', 'feflood', 'fecomposite', 'femerge'],
  ...['femergenode', 'fecolormatrix', 'fedropshadow'],
];
const SVG_ATTRIBUTES = [
  ...['xmlns', 'xmlns:xlink', 'version', 'viewbox', 'preserveaspectratio', 'width', 'height', 'x', 'y', 'x1', 'y1'],
  ...['x2', 'y2', 'cx', 'cy', 'r', 'rx', 'ry', 'fx', 'fy', 'd', 'points', 'transform', 'dx', 'dy', 'rotate'],
  ...['textlength', 'lengthadjust', 'pathlength', 'offset', 'gradientunits', 'gradienttransform', 'spreadmethod'],
  ...['markerwidth', 'markerheight', 'markerunits', 'refx', 'refy', 'orient', 'clippathunits', 'maskunits'],
  ...['maskcontentunits', 'patternunits', 'patterncontentunits', 'patterntransform', 'filterunits', 'in', 'in2'],
  ...['primitiveunits', 'stddeviation', 'result', 'mode', 'operator', 'values', 'type', 'k1', 'k2', 'k3', 'k4'],
  ...['fill', 'fill-opacity', 'fill-rule', 'stroke', 'stroke-width', 'stroke-opacity', 'stroke-dasharray'],
  ...['stroke-dashoffset', 'stroke-linecap', 'stroke-linejoin', 'stroke-miterlimit', 'opacity', 'color'],
  ...['stop-color', 'stop-opacity', 'flood-color', 'flood-opacity', 'clip-path', 'clip-rule', 'mask', 'filter'],
  ...['marker-start', 'marker-mid', 'marker-end', 'font-family', 'font-size', 'font-weight', 'font-style'],
  ...['text-anchor', 'dominant-baseline', 'alignment-baseline', 'baseline-shift', 'text-decoration'],
  ...['letter-spacing', 'word-spacing', 'writing-mode', 'visibility', 'display', 'vector-effect'],
  ...['shape-rendering', 'text-rendering'],
];
const SVG_LINK_ATTRIBUTES = ['href', 'xlink:href'];

// Presentation MathML, as KaTeX and other converters write it. An href makes any MathML element a link,
// which the preview's link rule handles like any other.
const MATHML_ELEMENTS = [
  ...['math', 'mi', 'mn', 'mo', 'ms', 'mtext', 'mspace', 'mrow', 'mfrac', 'msqrt', 'mroot', 'mstyle', 'merror'],
  ...['mpadded', 'mphantom', 'msub', 'msup', 'msubsup', 'munder', 'mover', 'munderover', 'mmultiscripts'],
  ...['mprescripts', 'none', 'mtable', 'mtr', 'mtd', 'mlabeledtr', 'menclose', 'semantics', 'annotation'],
];
const MATHML_ATTRIBUTES = [
  ...['xmlns', 'display', 'alttext', 'mathvariant', 'mathcolor', 'mathbackground', 'mathsize', 'displaystyle'],
  ...['scriptlevel', 'stretchy', 'fence', 'separator', 'lspace', 'rspace', 'form', 'largeop', 'movablelimits'],
  ...['accent', 'accentunder', 'minsize', 'maxsize', 'symmetric', 'width', 'height', 'depth', 'voffset'],
  ...['linethickness', 'columnalign', 'rowalign', 'columnspacing', 'rowspacing', 'columnlines', 'rowlines'],
  ...['columnspan', 'rowspan', 'frame', 'framespacing', 'notation', 'encoding', 'href'],
];

const svgAttributes = new Set([...COMMON_ATTRIBUTES, ...SVG_ATTRIBUTES]);
const svgLinkAttributes = new Set([...svgAttributes, ...SVG_LINK_ATTRIBUTES]);
const mathmlAttributes = new Set([...COMMON_ATTRIBUTES, ...MATHML_ATTRIBUTES]);
const htmlAttributes = new Map(
  Object.entries(HTML_ELEMENTS).map(([name, own]) => [name, new Set([...COMMON_ATTRIBUTES, ...own])]),
);

const ALLOWED_TAGS = [...Object.keys(HTML_ELEMENTS), ...SVG_ELEMENTS, ...MATHML_ELEMENTS];
// The sanitiser's own lists are the union; attributesOf narrows them to each element.
const ALLOWED_ATTR = [
  ...new Set([
    ...COMMON_ATTRIBUTES,
    ...Object.values(HTML_ELEMENTS).flat(),
    ...SVG_ATTRIBUTES,
    ...SVG_LINK_ATTRIBUTES,
    ...MATHML_ATTRIBUTES,
  ]),
];

/** The attributes an element may keep, by its namespace and name. */
function attributesOf(node: Element): ReadonlySet<string> | undefined {
  if (node.namespaceURI === SVG_NS) return node.localName === 'a' ? svgLinkAttributes : svgAttributes;
  if (node.namespaceURI === MATHML_NS) return mathmlAttributes;
  return htmlAttributes.get(node.localName);
}

// A task list's box is all a document may show of a form: other inputs would take typing into the page.
function keepOnlyCheckboxes(node: Node): void {
  if (!(node instanceof HTMLInputElement)) return;
  if (node.getAttribute('type')?.toLowerCase() === 'checkbox') node.setAttribute('disabled', '');
  else node.remove();
}

let purifier: Purifier | undefined;

// An instance of its own, so the hooks touch no other use of the sanitiser.
function previewPurifier(): Purifier {
  if (!purifier) {
    purifier = DOMPurify(window);
    purifier.addHook('uponSanitizeAttribute', (node, data) => {
      if (!attributesOf(node)?.has(data.attrName)) data.keepAttr = false;
      // Before the attribute is checked, so the mapped address is what the sanitiser judges.
      else if (data.attrName === 'src' && node.nodeName === 'IMG') data.attrValue = pageImageUrl(data.attrValue);
    });
    purifier.addHook('afterSanitizeAttributes', keepOnlyCheckboxes);
  }
  return purifier;
}

/** The document's HTML with only what the allow-list keeps, as a fragment of this document. */
function sanitized(html: string): DocumentFragment {
  // Only XHTML can fail to parse; an empty preview is the honest result then.
  return (
    previewPurifier().sanitize(html, {
      RETURN_DOM_FRAGMENT: true,
      ALLOWED_TAGS,
      ALLOWED_ATTR,
      ALLOW_DATA_ATTR: false,
      ALLOW_ARIA_ATTR: false,
    }) ?? document.createDocumentFragment()
  );
}

/**
 * Each formula as a node; each formula's markup is one element. They are parsed into a detached element
 * of this document, so inserting them needs no adoption from another document; KaTeX's markup has
 * nothing that loads or runs meanwhile.
 */
function formulaNodes(formulas: string[]): Element[] {
  const fresh = [...new Set(formulas)];
  const holder = document.createElement('div');
  holder.innerHTML = fresh.join('');
  const parsed = new Map(fresh.map((markup, i) => [markup, holder.children[i]]));
  return formulas.map((markup) => parsed.get(markup) as Element);
}

function textNodesWithMarkers(root: Node): Text[] {
  const found: Text[] = [];
  const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    if (node.nodeValue?.includes('\uE000')) found.push(node as Text);
  }
  return found;
}

// Typeset markup cannot live inside an attribute (an image's alt text, a title): there the formula's
// source stands, as written.
function writeSourcesInAttributes(root: DocumentFragment, sources: string[]): void {
  for (const element of root.querySelectorAll('*')) {
    for (const attribute of element.attributes) {
      if (attribute.value.includes('\uE000')) {
        attribute.value = attribute.value.replace(FORMULA_MARKER, (_, n: string) => `$${sources[Number(n)] ?? ''}$`);
      }
    }
  }
}

function placeFormulas(root: DocumentFragment, formulas: string[]): void {
  const nodes = formulaNodes(formulas);
  const used = new Set<Node>();
  // The same formula may stand twice, and a document may write a marker itself: a node already placed is
  // copied, an unknown number stands for nothing.
  const take = (n: number): Node => {
    const node = nodes[n];
    if (!node) return document.createTextNode('');
    if (used.has(node)) return node.cloneNode(true);
    used.add(node);
    return node;
  };
  for (const text of textNodesWithMarkers(root)) {
    const parts = (text.nodeValue ?? '').split(FORMULA_MARKER);
    // split with a capturing group alternates text and formula numbers.
    text.replaceWith(...parts.map((part, i) => (i % 2 === 0 ? document.createTextNode(part) : take(Number(part)))));
  }
}

/** The preview's content, safe to insert into the page. */
export function previewFragment(doc: PreviewDocument): DocumentFragment {
  const fragment = sanitized(doc.html);
  writeSourcesInAttributes(fragment, doc.sources);
  placeFormulas(fragment, doc.formulas);
  return fragment;
}

// Blocks are sanitised together, each in a wrapper marked with what the document cannot know. Raw HTML
// that breaks out of its wrapper shows in the result, and then each block is sanitised alone.
const WRAPPER_MARK = `block-${[...crypto.getRandomValues(new Uint32Array(2))].join('-')}`;

const intact = (nodes: Node[], count: number) =>
  nodes.length === count &&
  nodes.every((node, i) => node instanceof HTMLDivElement && node.dataset.block === `${WRAPPER_MARK}-${i}`);

/**
 * Each document's content, safe to insert into the page, as its top-level nodes. `prepare` finishes the
 * sanitised elements first, once per fragment (it may replace a document's top elements).
 */
export function previewNodes(docs: PreviewDocument[], prepare: (made: DocumentFragment) => void = () => {}): Node[][] {
  const prepared = (doc: PreviewDocument) => {
    const fragment = previewFragment(doc);
    prepare(fragment);
    return fragment;
  };
  const alone = (doc: PreviewDocument) => [...prepared(doc).childNodes];
  if (docs.length < 2) return docs.map(alone);
  const wrapped = joinDocuments(docs, (html, i) => `<div data-block="${WRAPPER_MARK}-${i}">${html}</div>`);
  const wrappers = [...prepared(wrapped).childNodes];
  return intact(wrappers, docs.length) ? wrappers.map((w) => [...w.childNodes]) : docs.map(alone);
}
