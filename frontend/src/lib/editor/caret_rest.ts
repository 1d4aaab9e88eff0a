// The caret stops blinking after a while without typing or moving it, as desktop editors do: a blinking
// caret repaints the editor all the time, which an idle window should not. Any edit, move or focus change
// starts the blink again.
import { EditorView, ViewPlugin, type ViewUpdate } from '@codemirror/view';

export const CARET_REST_AFTER_MS = 10_000;
const RESTING = 'cm-caret-resting';

const plugin = ViewPlugin.fromClass(
  class {
    private lastActivity = performance.now();
    private timer: ReturnType<typeof setTimeout> | undefined;
    constructor(private readonly view: EditorView) {
      this.arm(CARET_REST_AFTER_MS);
    }
    update(update: ViewUpdate) {
      if (!update.docChanged && !update.selectionSet && !update.focusChanged) return;
      // Kept cheap per keystroke: the one timer notices the new activity when it fires.
      this.lastActivity = performance.now();
      if (this.timer === undefined) {
        this.view.scrollDOM.classList.remove(RESTING);
        this.arm(CARET_REST_AFTER_MS);
      }
    }
    private arm(delay: number) {
      this.timer = setTimeout(() => {
        const idle = performance.now() - this.lastActivity;
        if (idle < CARET_REST_AFTER_MS) return this.arm(CARET_REST_AFTER_MS - idle);
        this.timer = undefined;
        this.view.scrollDOM.classList.add(RESTING);
      }, delay);
    }
    destroy() {
      clearTimeout(this.timer);
    }
  },
);

// The scroller's class list is not rewritten by the editor, unlike the outer element's.
const theme = EditorView.baseTheme({ [`.${RESTING} > .cm-cursorLayer`]: { animation: 'none !important' } });

export const caretRest = [plugin, theme];
