import { beforeEach, expect, test } from 'vitest';
import { closeAllTabs, closeTab, moveTabs, openTab } from '../stores/tabs';
import { cursorOf, keepEditor, keptEditorCount, takeEditor } from './kept_editors';
import { newEditorState } from './text_editor';

const kept = (text: string, cursor: number) => ({ state: newEditorState(text, 14, cursor), scroll: null, zoom: 14 });

beforeEach(() => closeAllTabs());

test('kept editors follow their tabs: moved along, dropped on close, never kept for a closed tab', () => {
  openTab('/w/a.md', 'a.md', 'alpha', '.md');
  openTab('/w/b.md', 'b.md', 'beta', '.md');
  keepEditor('/w/a.md', kept('alpha', 3));
  keepEditor('/w/b.md', kept('beta', 1));
  keepEditor('/w/closed.md', kept('x', 0));
  expect(keptEditorCount()).toBe(2);

  moveTabs('/w/a.md', '/w/docs/a.md');
  expect([cursorOf('/w/a.md'), cursorOf('/w/docs/a.md')]).toEqual([undefined, 3]);

  closeTab('/w/b.md');
  expect(keptEditorCount()).toBe(1);
  expect(takeEditor('/w/docs/a.md')?.state.doc.toString()).toBe('alpha');
  expect(keptEditorCount()).toBe(0);
});
