// While a context menu is open, the browser's own tooltips (from title attributes) would be drawn over
// it, since nothing the page does can put a native tooltip below it. The titles the pointer meets outside
// the menu are set aside until the menu closes.

const KEPT = 'data-quiet-title';

/** Silences titles outside `menu` from now on; the returned function gives them back. */
export function quietTitlesOutside(menu: Element, root: Document = document): () => void {
  const silenced = new Set<Element>();
  const silence = (event: Event) => {
    for (let el = event.target as Element | null; el; el = el.parentElement) {
      if (menu.contains(el) || !el.hasAttribute('title')) continue;
      el.setAttribute(KEPT, el.getAttribute('title') ?? '');
      el.removeAttribute('title');
      silenced.add(el);
    }
  };
  root.addEventListener('mouseover', silence, true);
  return () => {
    root.removeEventListener('mouseover', silence, true);
    for (const el of silenced) {
      el.setAttribute('title', el.getAttribute(KEPT) ?? '');
      el.removeAttribute(KEPT);
    }
  };
}
