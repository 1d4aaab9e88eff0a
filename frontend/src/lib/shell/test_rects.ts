// A test-only switch: with `test-rects=FILE` in the page's address fragment (the window takes it from
// PENVARA_PAGE_FRAGMENT), the page writes the places of its controls to FILE whenever the page changes,
// so the window tests click a control where it is drawn rather than at a fixed point, and check that every
// icon is drawn. Off otherwise. Only test builds have it at all: elsewhere the constant below is false and
// the bundler drops the code, so a page users run never writes files an address names.
import { call } from '../bridge/transport';

// Set at build time (vite.config.ts).
declare const __PENVARA_TEST_SWITCHES__: boolean;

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

export interface IconRect {
  icon: string;
  tag: string;
  width: number;
  height: number;
  /** The drawing inside has an area: a path that failed to parse draws nothing. */
  drawn: boolean;
}

// Symbols and pictographs a font may lack (arrows, technical and geometric shapes, dingbats, emoji,
// private-use icon fonts): drawn as text they would show as empty boxes.
const FONT_SYMBOLS = /[\u2190-\u2bff\ue000-\uf8ff\u{1f000}-\u{1faff}]/u;
// Text the user wrote, where any character may appear.
const USER_TEXT = '.cm-editor, [data-testid="preview"], [contenteditable]';

/** The texts of the interface itself (not documents) that hold a symbol a font may lack. */
export function symbolTexts(root: Element): string[] {
  const found: string[] = [];
  const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    const text = node.textContent ?? '';
    if (FONT_SYMBOLS.test(text) && !node.parentElement?.closest(USER_TEXT)) found.push(text.trim());
  }
  return found;
}

/** Every drawn icon of `root`: what it is and whether it shows anything. */
function iconRects(root: ParentNode): IconRect[] {
  return [...root.querySelectorAll<HTMLElement | SVGGraphicsElement>('.icon, [data-icon]')].flatMap((e) => {
    const r = e.getBoundingClientRect();
    if (r.width === 0 && r.height === 0) return []; // not shown now
    const box = e instanceof SVGGraphicsElement ? e.getBBox() : null;
    const icon = e.getAttribute('data-icon') ?? '';
    const [width, height] = [r.width, r.height].map(Math.round);
    return [{ icon, tag: e.tagName.toLowerCase(), width, height, drawn: !!box && box.width + box.height > 0 }];
  });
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
  if (!__PENVARA_TEST_SWITCHES__) return;
  const file = typeof location === 'undefined' ? null : rectsFile(location.hash);
  if (!file) return;
  let timer: ReturnType<typeof setTimeout> | undefined;
  // One write at a time, so an older picture never lands after a newer one.
  let writing: Promise<unknown> = Promise.resolve();
  const publish = () => {
    timer = undefined;
    const record = JSON.stringify({
      at: Date.now(),
      controls: controlRects(document),
      icons: iconRects(document),
      symbols: symbolTexts(document.body),
    });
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
