// A test-only switch: with `test-rects=FILE` in the page's address fragment (the window takes it from
// PENVARA_PAGE_FRAGMENT), the page writes the places of its controls to FILE whenever the page changes,
// so the window tests click a control where it is drawn rather than at a fixed point. Off otherwise.
import { call } from '../bridge/transport';

const CONTROLS = 'button, a[href], input, textarea, select, [role], [data-testid], [title], .cm-content';
const SETTLE_MS = 50;

export interface ControlRect {
  role: string;
  name: string;
  testid: string;
  classes: string;
  x: number;
  y: number;
  width: number;
  height: number;
}

/** The file named by the fragment, or null when the switch is off. */
export function rectsFile(hash: string): string | null {
  const match = /(?:^#|&)test-rects=([^&]+)/.exec(hash);
  return match ? decodeURIComponent(match[1]) : null;
}

/** What a person would call the control: its label, title or text. */
const nameOf = (e: HTMLElement) =>
  (e.getAttribute('aria-label') || e.getAttribute('title') || e.getAttribute('placeholder') || e.innerText || '')
    .trim()
    .slice(0, 80);

/** The drawn controls of `root`, in document order. */
export function controlRects(root: ParentNode): ControlRect[] {
  const found: ControlRect[] = [];
  for (const e of root.querySelectorAll<HTMLElement>(CONTROLS)) {
    const r = e.getBoundingClientRect();
    if (r.width === 0 || r.height === 0) continue;
    const role = e.getAttribute('role') || e.tagName.toLowerCase();
    const [x, y, width, height] = [r.x, r.y, r.width, r.height].map(Math.round);
    found.push({
      role,
      name: nameOf(e),
      testid: e.dataset.testid ?? '',
      classes: e.getAttribute('class') ?? '',
      x,
      y,
      width,
      height,
    });
  }
  return found;
}

export function publishRectsOnRequest(): void {
  const file = typeof location === 'undefined' ? null : rectsFile(location.hash);
  if (!file) return;
  let timer: ReturnType<typeof setTimeout> | undefined;
  // One write at a time, so an older picture never lands after a newer one.
  let writing: Promise<unknown> = Promise.resolve();
  const publish = () => {
    timer = undefined;
    const record = JSON.stringify({ at: Date.now(), controls: controlRects(document) });
    writing = writing.then(() => call('system.System.WriteFile', [file, record])).catch(() => {});
  };
  const soon = () => (timer ??= setTimeout(publish, SETTLE_MS));
  new MutationObserver(soon).observe(document.body, {
    subtree: true,
    childList: true,
    attributes: true,
    characterData: true,
  });
  window.addEventListener('resize', soon);
  soon();
}
