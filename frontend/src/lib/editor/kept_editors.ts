// The editors of the tabs not shown, by path: each comes back as it was left. A tab's entry goes when the
// tab closes and follows it when its file moves, so what is kept is bounded by the open tabs.
import type { EditorState } from '@codemirror/state';
import { openTabs } from '../stores/app_state';
import { store } from '../stores/store';
import { onTabMoved } from '../stores/tabs';
import type { KeptEditor } from './text_editor';

const kept = new Map<string, KeptEditor>();
let shown: (() => { path: string; state: EditorState }) | null = null;

/** Counts the shown editor's cursor moves, for those that remember where each tab was. */
export const cursorMoves = store(0);

/** Names the editor on screen (null when none is), so its tab's cursor can be asked for. */
export function setShownEditor(editor: typeof shown): void {
  shown = editor;
}

/** Where the cursor of a tab's editor is, shown or kept; undefined when the tab has none yet. */
export function cursorOf(path: string): number | undefined {
  const live = shown?.();
  const state = live?.path === path ? live.state : kept.get(path)?.state;
  return state?.selection.main.head;
}

const isOpen = (path: string) => openTabs.get().some((t) => t.path === path);

/** Keeps a tab's editor until it is shown again; nothing is kept for a tab that is not open. */
export function keepEditor(path: string, editor: KeptEditor): void {
  if (isOpen(path)) kept.set(path, editor);
}

/** The editor kept for a tab, handed over (no longer kept here). */
export function takeEditor(path: string): KeptEditor | undefined {
  const editor = kept.get(path);
  kept.delete(path);
  return editor;
}

export const keptEditorCount = () => kept.size;

onTabMoved((from, to) => {
  const editor = takeEditor(from);
  if (editor) kept.set(to, editor);
});

openTabs.subscribe((tabs) => {
  const open = new Set(tabs.map((t) => t.path));
  for (const path of kept.keys()) if (!open.has(path)) kept.delete(path);
});
