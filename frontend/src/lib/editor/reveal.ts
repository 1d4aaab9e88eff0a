// Showing a place in a file: whoever wants a range selected (a search result) leaves a request here, and
// the editor of that file carries it out once, at once if it is showing or as soon as it is built.
import { EditorView } from '@codemirror/view';
import type { Text } from '@codemirror/state';
import { store } from '../stores/store';

export interface RevealRequest {
  path: string;
  /** Counted from 1. */
  line: number;
  /** Within the line, in UTF-16 code units, as the editor counts. */
  column: number;
  length: number;
}

export const revealRequest = store<RevealRequest | null>(null);

export function requestReveal(request: RevealRequest): void {
  revealRequest.set({ ...request });
}

/** The document range of a request, clamped to the text as it is now (it may have changed since). */
export function revealRange(doc: Text, request: RevealRequest): { from: number; to: number } {
  const line = doc.line(Math.min(Math.max(request.line, 1), doc.lines));
  const from = line.from + Math.min(Math.max(request.column, 0), line.length);
  return { from, to: Math.min(from + Math.max(request.length, 0), line.to) };
}

/** Carries out the pending request if it is for `path` and a view is there. */
export function revealPending(path: string, target: EditorView | null | undefined): void {
  const request = revealRequest.get();
  if (!request || request.path !== path || !target) return;
  revealRequest.set(null);
  const { from, to } = revealRange(target.state.doc, request);
  target.dispatch({ selection: { anchor: from, head: to }, effects: EditorView.scrollIntoView(from, { y: 'center' }) });
  target.focus();
}

/** Carries out the requests for the shown path (it changes as tabs are swapped into the view); returns
 *  the end of listening. A swap calls `revealPending` itself for a request made just before it. */
export function followReveals(path: () => string, view: () => EditorView | null | undefined): () => void {
  return revealRequest.subscribe(() => revealPending(path(), view()));
}
