// The only way a document's HTML enters the page. The document's own markup passes the sanitiser, which
// removes everything that could run script and every style sheet (a sheet would restyle the app around
// the preview), and every image source becomes an address this page can load.
// The typeset formulas are put in afterwards: KaTeX made them with trust off, so they carry no links, no
// classes, ids, styles or attributes from the document, and every text of the document in them is
// escaped. Sanitising that markup as well would cost several times the whole render.
import DOMPurify, { type DOMPurify as Purifier } from 'dompurify';
import { pageImageUrl } from '../images/addresses';
import { FORMULA_MARKER, joinDocuments, type PreviewDocument } from './render';

let purifier: Purifier | undefined;

// An instance of its own, so the hook touches no other use of the sanitiser.
function previewPurifier(): Purifier {
  if (!purifier) {
    purifier = DOMPurify(window);
    // Before the attribute is checked, so the mapped address is what the sanitiser judges.
    purifier.addHook('uponSanitizeAttribute', (node, data) => {
      if (data.attrName === 'src' && node.nodeName === 'IMG') data.attrValue = pageImageUrl(data.attrValue);
    });
  }
  return purifier;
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
  // Only XHTML can fail to parse; an empty preview is the honest result then.
  const fragment =
    previewPurifier().sanitize(doc.html, { RETURN_DOM_FRAGMENT: true, FORBID_TAGS: ['style'] }) ??
    document.createDocumentFragment();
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
