// What a click on a link in the preview does. The preview never navigates the page itself: web addresses
// go to the system's browser, in-page anchors scroll the preview, everything else is ignored. A link is
// whatever the browser would follow: HTML's a and area, SVG's a (href or xlink:href), and any MathML
// element with an href.
import { OpenUrl } from '../bindings/main';

export type LinkAction = 'anchor' | 'browser' | 'nothing';

const XLINK = 'http://www.w3.org/1999/xlink';
const SVG = 'http://www.w3.org/2000/svg';
const MATHML = 'http://www.w3.org/1998/Math/MathML';

function follows(element: Element): boolean {
  if (element.namespaceURI === MATHML) return true;
  if (element.namespaceURI === SVG) return element.localName === 'a';
  return element.localName === 'a' || element.localName === 'area';
}

function addressOf(element: Element): string | null {
  return element.getAttribute('href') ?? element.getAttributeNS(XLINK, 'href');
}

export function linkAction(href: string): LinkAction {
  if (href.startsWith('#')) return 'anchor';
  if (href.startsWith('http://') || href.startsWith('https://')) return 'browser';
  return 'nothing';
}

export interface Link {
  element: Element;
  href: string;
}

/** The nearest link from target up to (not including) root, with its address. */
export function linkAt(target: Element | null, root: Element): Link | null {
  for (let element = target; element && element !== root; element = element.parentElement) {
    const href = follows(element) ? addressOf(element) : null;
    if (href !== null) return { element, href };
  }
  return null;
}

export function openInSystemBrowser(url: string): void {
  // In browser mode the page already is in the system's browser: a new tab is what the shell would open.
  if (!window.webkit?.messageHandlers?.penvara) {
    window.open(url, '_blank', 'noopener');
    return;
  }
  OpenUrl(url).catch((error: unknown) => console.warn('open link failed:', error));
}

/**
 * Scrolls the preview to the element an in-page link names. The page's address is left alone: in browser
 * mode its fragment carries the bridge token, which following the link would replace.
 */
export function scrollToAnchor(container: HTMLElement, scroller: HTMLElement, href: string): void {
  let name: string;
  try {
    name = decodeURIComponent(href.slice(1));
  } catch {
    name = href.slice(1);
  }
  const target = [...container.querySelectorAll<HTMLElement>('[id], a[name]')].find(
    (element) => element.id === name || element.getAttribute('name') === name,
  );
  if (!target) return;
  const top = target.getBoundingClientRect().top - scroller.getBoundingClientRect().top;
  scroller.scrollTo({ top: scroller.scrollTop + top });
}
