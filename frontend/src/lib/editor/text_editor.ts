// The text editor: CodeMirror with the basic set-up, two-space indentation on Tab, line wrapping, the
// Markdown language, One Dark, emphasis colours and the "@" hooks. It reports its text 300 ms after the
// last change, counts selected characters on every change, and hands pastes to its owner first.
import { basicSetup } from 'codemirror';
import { markdown } from '@codemirror/lang-markdown';
import { indentUnit } from '@codemirror/language';
import { indentWithTab, isolateHistory } from '@codemirror/commands';
import { Compartment, EditorState, Prec } from '@codemirror/state';
import { oneDark } from '@codemirror/theme-one-dark';
import { EditorView, keymap, type ViewUpdate } from '@codemirror/view';
import { emphasisMarks } from './emphasis_marks';
import { referenceExtensions } from './reference_extensions';
import { emphasisEdit, minimalChange } from './text_commands';

export const REPORT_DELAY_MS = 300;
const FONT_FAMILY = "'JetBrains Mono', Consolas, monospace";

export interface TextEditorOwner {
  /** The whole text, with line feeds only, 300 ms after the last change. */
  report(text: string): void;
  selectionChanged(selectedCount: number): void;
  /** True when the owner took the paste; the editor then does nothing with it. */
  paste(event: ClipboardEvent): boolean;
}

function zoomTheme(zoom: number) {
  return EditorView.theme({
    '&': { fontSize: `${zoom}px`, height: '100%', textAlign: 'left' },
    '.cm-scroller': { fontFamily: FONT_FAMILY },
  });
}

/** The text a document reports: CodeMirror splits at CR LF, CR and LF and joins with LF. */
export function reportedText(state: EditorState): string {
  return state.doc.toString();
}

/** The editor's extensions apart from the owner's listeners and the zoom. */
export function editingExtensions() {
  return [
    basicSetup,
    keymap.of([indentWithTab]),
    indentUnit.of('  '),
    EditorState.tabSize.of(2),
    EditorView.lineWrapping,
    markdown({ completeHTMLTags: false }),
    oneDark,
    emphasisMarks,
    referenceExtensions,
  ];
}

// Editors whose last change has not been reported yet: their text is newer than their tab's.
const unreported = new Set<TextEditor>();

export function hasUnreportedEdits(): boolean {
  return unreported.size > 0;
}

export class TextEditor {
  readonly view: EditorView;
  private zoom = new Compartment();
  private reportTimer: ReturnType<typeof setTimeout> | undefined;

  constructor(parent: HTMLElement, text: string, zoom: number, private owner: TextEditorOwner) {
    this.view = new EditorView({
      parent,
      state: EditorState.create({
        doc: text,
        extensions: [
          editingExtensions(),
          this.zoom.of(zoomTheme(zoom)),
          EditorView.updateListener.of((update) => this.updated(update)),
          Prec.high(EditorView.domEventHandlers({ paste: (event) => this.owner.paste(event) })),
        ],
      }),
    });
  }

  private updated(update: ViewUpdate): void {
    if (update.docChanged) {
      clearTimeout(this.reportTimer);
      this.reportTimer = setTimeout(() => this.flushReport(), REPORT_DELAY_MS);
      unreported.add(this);
    }
    if (update.docChanged || update.selectionSet) {
      this.owner.selectionChanged(update.state.selection.ranges.reduce((sum, r) => sum + r.to - r.from, 0));
    }
  }

  /** Reports a pending change now instead of at the end of its delay. */
  flushReport(): void {
    if (this.reportTimer === undefined) return;
    clearTimeout(this.reportTimer);
    this.reportTimer = undefined;
    unreported.delete(this);
    this.owner.report(reportedText(this.view.state));
  }

  setZoom(zoom: number): void {
    this.view.dispatch({ effects: this.zoom.reconfigure(zoomTheme(zoom)) });
  }

  /** Inserts at the head of the main selection, leaves the selected text, puts the cursor behind it. */
  insertAtCursor(text: string): void {
    const head = this.view.state.selection.main.head;
    this.view.dispatch({ changes: { from: head, insert: text }, selection: { anchor: head + text.length }, scrollIntoView: true });
    this.view.focus();
  }

  replaceSelection(text: string): void {
    this.view.dispatch(this.view.state.replaceSelection(text), { scrollIntoView: true });
  }

  toggleEmphasis(marker: string): void {
    const { state } = this.view;
    const { from, to } = state.selection.main;
    const m = marker.length;
    const edit = emphasisEdit(
      state.sliceDoc(from, to),
      state.sliceDoc(Math.max(0, from - m), from),
      state.sliceDoc(to, to + m),
      from,
      to,
      marker,
    );
    this.view.dispatch({
      changes: { from: edit.from, to: edit.to, insert: edit.insert },
      selection: { anchor: edit.selectFrom, head: edit.selectTo },
      scrollIntoView: true,
    });
    this.view.focus();
  }

  /** Rewrites the whole text in one change (one undo step); false when nothing changed. */
  rewrite(transform: (text: string) => string): boolean {
    const before = this.view.state.doc.toString();
    const after = transform(before);
    if (after === before) return false;
    this.view.dispatch({ changes: minimalChange(before, after), annotations: isolateHistory.of('full') });
    return true;
  }

  /** Puts the cursor at the start of a line (counted from 0) and centres it; false when there is none. */
  jumpToLine(lineIndex: number): boolean {
    const doc = this.view.state.doc;
    if (lineIndex < 0 || lineIndex >= doc.lines) return false;
    const at = doc.line(lineIndex + 1).from;
    this.view.dispatch({ selection: { anchor: at }, effects: EditorView.scrollIntoView(at, { y: 'center' }) });
    this.view.focus();
    return true;
  }

  destroy(): void {
    clearTimeout(this.reportTimer);
    unreported.delete(this);
    this.view.destroy();
  }
}
