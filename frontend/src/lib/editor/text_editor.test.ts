import { EditorState } from '@codemirror/state';
import { expect, test } from 'vitest';
import { docCounts, editingExtensions, reportedText } from './text_editor';

test('any line end is reported as a line feed', () => {
  const state = EditorState.create({ doc: 'a\r\nb\rc\nd', extensions: editingExtensions() });
  expect(reportedText(state)).toBe('a\nb\nc\nd');
  const pasted = state.update(state.replaceSelection('x\r\ny')).state;
  expect(reportedText(pasted)).toBe('x\nya\nb\nc\nd');
});

test.each([
  ['', 0, 0],
  ['a', 1, 1],
  ['a\n', 2, 2],
  ['中文\n😀', 2, 5],
])('the toolbar counts %j as %i lines, %i characters', (text, lines, characters) =>
  expect(docCounts(EditorState.create({ doc: text }).doc)).toEqual({ lines, characters }),
);
