import { EditorState } from '@codemirror/state';
import { expect, test } from 'vitest';
import { editingExtensions, reportedText } from './text_editor';

test('any line end is reported as a line feed', () => {
  const state = EditorState.create({ doc: 'a\r\nb\rc\nd', extensions: editingExtensions() });
  expect(reportedText(state)).toBe('a\nb\nc\nd');
  const pasted = state.update(state.replaceSelection('x\r\ny')).state;
  expect(reportedText(pasted)).toBe('x\nya\nb\nc\nd');
});
