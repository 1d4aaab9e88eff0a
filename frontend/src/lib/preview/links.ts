// What a click on a link in the preview does. The preview never navigates the page itself: web addresses
// go to the system's browser, in-page anchors scroll the preview, everything else is ignored.
import { OpenUrl } from '../bindings/main';

export type LinkAction = 'anchor' | 'browser' | 'nothing';

export function linkAction(href: string): LinkAction {
  if (href.startsWith('#')) return 'anchor';
  if (href.startsWith('http://') || href.startsWith('https://')) return 'browser';
  return 'nothing';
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
