// The text editor: CodeMirror with the basic set-up, two-space indentation on Tab, line wrapping, the
// Markdown language, One Dark, emphasis colours, the "@" hooks and a caret that rests when idle. A
// keystroke does the editor's own work and no more: the text, its counts and the cursor's new place go
// to the owner in one report 300 ms after the last change; the selected count is passed on only when it
// changes. Pastes go to the owner first. Each tab has an editor state of its own (text, undo history,
// selection, folds, zoom); the one view shows one state at a time, so the states reach their view
// through the view, never by a captured owner.
import { basicSetup } from 'codemirror';
import { markdown } from '@codemirror/lang-markdown';
import { indentUnit } from '@codemirror/language';
import { indentWithTab, isolateHistory } from '@codemirror/commands';
import { Compartment, EditorState, Prec, type StateEffect, type Text } from '@codemirror/state';
import { oneDark } from '@codemirror/theme-one-dark';
import { EditorView, keymap, type ViewUpdate } from '@codemirror/view';
import { caretRest } from './caret_rest';
import { emphasisMarks } from './emphasis_marks';
import { frontMatterSyntax } from './front_matter_syntax';
import { referenceExtensions } from './reference_extensions';
import { emphasisEdit, minimalChange } from './text_commands';

export const REPORT_DELAY_MS = 300;
const FONT_FAMILY = "'JetBrains Mono', Consolas, monospace";

export interface TextEditorOwner {
  /** The text 300 ms after the last change, or at once when asked; the cursor has moved too. */
  report(doc: Text): void;
  selectionChanged(selectedCount: number): void;
  /** The cursor or selection moved without the text changing. */
  cursorMoved(): void;
  /** True when the owner took the paste; the editor then does nothing with it. */
  paste(event: ClipboardEvent): boolean;
}

export function zoomTheme(zoom: number) {
  return EditorView.theme({
    '&': { fontSize: `${zoom}px`, height: '100%', textAlign: 'left' },
    '.cm-scroller': { fontFamily: FONT_FAMILY },
  });
}

/** The text a document reports: CodeMirror splits at CR LF, CR and LF and joins with LF. */
export function reportedText(state: EditorState): string {
  return state.doc.toString();
}

/** The editor's extensions that come with CodeMirror's packages (the typing measure's anchor). */
export function packageExtensions() {
  return [
    basicSetup,
    keymap.of([indentWithTab]),
    indentUnit.of('  '),
    EditorState.tabSize.of(2),
    EditorView.lineWrapping,
    markdown({ completeHTMLTags: false, extensions: [frontMatterSyntax] }),
    oneDark,
  ];
}

/** The editor's extensions apart from the owner's listeners and the zoom. */
export function editingExtensions() {
  return [packageExtensions(), emphasisMarks, referenceExtensions, caretRest];
}

// Editors whose last change has not been reported yet: their text is newer than their tab's.
const unreported = new Set<TextEditor>();

export function hasUnreportedEdits(): boolean {
  return unreported.size > 0;
}

/** Hands every pending change to its tab now. */
export function flushUnreportedEdits(): void {
  for (const editor of [...unreported]) editor.flushReport();
}

const editors = new WeakMap<EditorView, TextEditor>();
const zoomSetting = new Compartment();
const viewHooks = [
  EditorView.updateListener.of((update) => editors.get(update.view)?.updated(update)),
  Prec.high(EditorView.domEventHandlers({ paste: (event, view) => editors.get(view)?.pasted(event) ?? false })),
];

/** A tab's fresh editor state: its text with the cursor at `cursor` (clamped to the text). */
export function newEditorState(text: string, zoom: number, cursor = 0): EditorState {
  return EditorState.create({
    doc: text,
    selection: { anchor: Math.min(Math.max(cursor, 0), text.length) },
    extensions: [editingExtensions(), zoomSetting.of(zoomTheme(zoom)), viewHooks],
  });
}

/** What a tab's editor keeps while another tab is shown. */
export interface KeptEditor {
  state: EditorState;
  /** Where it was scrolled; null to bring the cursor into view instead. */
  scroll: StateEffect<unknown> | null;
  zoom: number;
}

export const selectedCount = (state: EditorState) => state.selection.ranges.reduce((sum, r) => sum + r.to - r.from, 0);

/** The toolbar's counts without reading the text: an empty text has 0 lines. */
export const docCounts = (doc: Text) => ({ lines: doc.length === 0 ? 0 : doc.lines, characters: doc.length });

export class TextEditor {
  readonly view: EditorView;
  private reportTimer: ReturnType<typeof setTimeout> | undefined;
  private shownSelectedCount: number;

  constructor(
    parent: HTMLElement,
    shown: KeptEditor,
    private owner: TextEditorOwner,
  ) {
    this.view = new EditorView({ parent, state: shown.state });
    editors.set(this.view, this);
    this.shownSelectedCount = selectedCount(shown.state);
    this.restoreScroll(shown);
  }

  private restoreScroll(shown: KeptEditor): void {
    const head = shown.state.selection.main.head;
    this.view.dispatch({ effects: shown.scroll ?? EditorView.scrollIntoView(head, { y: 'center' }) });
  }

  /** Shows another tab's state in this view; returns the state it replaces, pending report handed over. */
  swap(shown: KeptEditor, zoom: number): KeptEditor {
    this.flushReport();
    const left = this.keep(zoom);
    this.view.setState(shown.state);
    this.shownSelectedCount = selectedCount(shown.state);
    this.restoreScroll(shown);
    return left;
  }

  /** This view's state and scroll, to keep when the view goes. */
  keep(zoom: number): KeptEditor {
    return { state: this.view.state, scroll: this.view.scrollSnapshot(), zoom };
  }

  pasted(event: ClipboardEvent): boolean {
    return this.owner.paste(event);
  }

  updated(update: ViewUpdate): void {
    if (update.docChanged) {
      clearTimeout(this.reportTimer);
      this.reportTimer = setTimeout(() => this.flushReport(), REPORT_DELAY_MS);
      unreported.add(this);
    } else if (update.selectionSet && this.reportTimer === undefined) {
      this.owner.cursorMoved();
    }
    if (!update.docChanged && !update.selectionSet) return;
    const count = selectedCount(update.state);
    if (count === this.shownSelectedCount) return;
    this.shownSelectedCount = count;
    this.owner.selectionChanged(count);
  }

  /** Reports a pending change now instead of at the end of its delay. */
  flushReport(): void {
    if (this.reportTimer === undefined) return;
    clearTimeout(this.reportTimer);
    this.reportTimer = undefined;
    unreported.delete(this);
    this.owner.report(this.view.state.doc);
  }

  setZoom(zoom: number): void {
    this.view.dispatch({ effects: zoomSetting.reconfigure(zoomTheme(zoom)) });
  }

  /** Inserts at the head of the main selection, leaves the selected text, puts the cursor behind it. */
  insertAtCursor(text: string): void {
    const head = this.view.state.selection.main.head;
    this.view.dispatch({
      changes: { from: head, insert: text },
      selection: { anchor: head + text.length },
      scrollIntoView: true,
    });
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
