// Keeps the text editor and the preview showing the same place: the editor's top line and the preview's
// block for it (see line_map.ts), by proportion of the scrollable ranges where the preview has no blocks
// and at either end. A lock held for 50 ms after each move stops the scroll it causes on the other side
// from being echoed back.
import type { EditorView } from '@codemirror/view';
import type { BlockPlace } from './block_view';
import { lineAtOffset, offsetOfLine, type BlockExtent } from './line_map';

const LOCK_MS = 50;

// A move of one pane on its own (a jump to a heading) holds every synchronisation for a while, so the
// other pane keeps the place it was given instead of following.
let heldUntil = 0;

export function holdScrollSync(ms: number): void {
  heldUntil = performance.now() + ms;
}

const held = () => performance.now() < heldUntil;

/** The editor's side: its scroller and the source line at its top. */
export interface LinePane {
  scroller: HTMLElement;
  /** The source line (from 0, fractional) at the top of the view. */
  topLine(): number;
  /** Scrolls so that the source line is at the top. */
  scrollToLine(line: number): void;
}

/** The preview's side: its scroller and its blocks, in document order. */
export interface BlockPane {
  scroller: HTMLElement;
  blocks: BlockPlace[];
}

const clamp = (value: number, low: number, high: number) => Math.min(high, Math.max(low, value));

/** A CodeMirror view as the editor's side. */
export function editorLines(view: EditorView): LinePane {
  const scroller = view.scrollDOM;
  // Heights from the top of the document to the top of the scroller's view.
  const viewTop = () => scroller.getBoundingClientRect().top - view.documentTop;
  return {
    scroller,
    topLine() {
      const at = viewTop();
      const block = view.lineBlockAtHeight(at);
      return view.state.doc.lineAt(block.from).number - 1 + clamp((at - block.top) / (block.height || 1), 0, 1);
    },
    scrollToLine(line) {
      const doc = view.state.doc;
      const whole = clamp(Math.floor(line), 0, doc.lines - 1);
      const block = view.lineBlockAt(doc.line(whole + 1).from);
      scroller.scrollTop += block.top + (line - whole) * block.height - viewTop();
    },
  };
}

function extents(pane: BlockPane): BlockExtent[] {
  const origin = () => pane.scroller.getBoundingClientRect().top - pane.scroller.scrollTop;
  return pane.blocks.map((b) => ({
    start: b.start,
    end: b.end,
    top: () => b.first.getBoundingClientRect().top - origin(),
    bottom: () => b.last.getBoundingClientRect().bottom - origin(),
  }));
}

const range = (element: HTMLElement) => element.scrollHeight - element.clientHeight || 1;
const ratioOf = (element: HTMLElement) => element.scrollTop / range(element);

function scrollToRatio(element: HTMLElement, ratio: number): void {
  element.scrollTop = ratio * (element.scrollHeight - element.clientHeight);
}

// At either end the other pane goes to its end too: the lines at the very top or bottom may have no
// block of their own (front matter, blank lines).
function atEnd(element: HTMLElement): number | null {
  if (element.scrollTop <= 0) return 0;
  return element.scrollTop >= element.scrollHeight - element.clientHeight - 1 ? 1 : null;
}

function editorToPreview(editor: LinePane, preview: BlockPane): void {
  const end = atEnd(editor.scroller);
  const offset = end === null ? offsetOfLine(extents(preview), editor.topLine()) : null;
  if (offset === null) scrollToRatio(preview.scroller, end ?? ratioOf(editor.scroller));
  else preview.scroller.scrollTop = offset;
}

function previewToEditor(preview: BlockPane, editor: LinePane): void {
  const end = atEnd(preview.scroller);
  const line = end === null ? lineAtOffset(extents(preview), preview.scroller.scrollTop) : null;
  if (line === null) scrollToRatio(editor.scroller, end ?? ratioOf(preview.scroller));
  else editor.scrollToLine(line);
}

/**
 * Synchronises the editor with the preview (whichever the getter returns now; null while the preview is
 * off). Returns the function that detaches both listeners.
 */
export function attachScrollSync(editor: LinePane, preview: () => BlockPane | null): () => void {
  // The pane being moved by the user. Until the lock ends, the other pane's scroll events are the echoes
  // of our own moves and are ignored, while the leader's own keep being followed: the last of a quick run
  // of moves must not be lost, or the panes stay apart.
  let leader: 'editor' | 'preview' | null = null;
  let moving = false;
  let release: ReturnType<typeof setTimeout> | undefined;

  const move = () => {
    const pane = preview();
    if (pane && leader === 'editor') editorToPreview(editor, pane);
    else if (pane && leader === 'preview') previewToEditor(pane, editor);
  };

  // The editor's scroller carries data-following while the lock holds, for whoever drives the page.
  const follow = (side: 'editor' | 'preview') => {
    leader = side;
    editor.scroller.dataset.following = '';
    clearTimeout(release);
    if (moving) return; // one move a frame, made from the positions of that frame
    moving = true;
    requestAnimationFrame(() => {
      moving = false;
      move();
      release = setTimeout(() => {
        leader = null;
        delete editor.scroller.dataset.following;
      }, LOCK_MS);
    });
  };

  const onEditorScroll = () => {
    if (leader !== 'preview' && !held() && preview()) follow('editor');
  };
  // Scroll events do not bubble, but they pass the document while capturing; listening there finds the
  // preview whenever it is shown, without following it being mounted and unmounted.
  const onAnyScroll = (event: Event) => {
    const source = preview();
    if (leader !== 'editor' && !held() && source && event.target === source.scroller) follow('preview');
  };

  editor.scroller.addEventListener('scroll', onEditorScroll, { passive: true });
  document.addEventListener('scroll', onAnyScroll, { passive: true, capture: true });
  return () => {
    clearTimeout(release);
    editor.scroller.removeEventListener('scroll', onEditorScroll);
    document.removeEventListener('scroll', onAnyScroll, { capture: true });
  };
}
