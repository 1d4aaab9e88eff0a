// Keeps the text editor and the preview at the same proportion of their scrollable ranges. A lock held
// for 50 ms after each move stops the scroll it causes on the other side from being echoed back.

const LOCK_MS = 50;

// A move of one pane on its own (a jump to a heading) holds every synchronisation for a while, so the
// other pane keeps the place it was given instead of following.
let heldUntil = 0;

export function holdScrollSync(ms: number): void {
  heldUntil = performance.now() + ms;
}

const held = () => performance.now() < heldUntil;

function ratioOf(element: HTMLElement): number {
  return element.scrollTop / (element.scrollHeight - element.clientHeight || 1);
}

function scrollToRatio(element: HTMLElement, ratio: number): void {
  element.scrollTop = ratio * (element.scrollHeight - element.clientHeight);
}

/**
 * Synchronises the editor's scroller with the preview's (whichever the getter returns now; null while the
 * preview is off). Returns the function that detaches both listeners.
 */
export function attachScrollSync(editorScroller: HTMLElement, preview: () => HTMLElement | null): () => void {
  let locked = false;

  const follow = (source: HTMLElement, target: HTMLElement) => {
    locked = true;
    requestAnimationFrame(() => {
      scrollToRatio(target, ratioOf(source));
      setTimeout(() => (locked = false), LOCK_MS);
    });
  };

  const onEditorScroll = () => {
    const target = preview();
    if (!locked && !held() && target) follow(editorScroller, target);
  };
  // Scroll events do not bubble, but they pass the document while capturing; listening there finds the
  // preview whenever it is shown, without following it being mounted and unmounted.
  const onAnyScroll = (event: Event) => {
    const source = preview();
    if (!locked && !held() && source && event.target === source) follow(source, editorScroller);
  };

  editorScroller.addEventListener('scroll', onEditorScroll, { passive: true });
  document.addEventListener('scroll', onAnyScroll, { passive: true, capture: true });
  return () => {
    editorScroller.removeEventListener('scroll', onEditorScroll);
    document.removeEventListener('scroll', onAnyScroll, { capture: true });
  };
}
