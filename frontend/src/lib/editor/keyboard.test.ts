import { expect, test } from 'vitest';
import { editorShortcut } from './keyboard';

const key = (key: string, mods: { ctrlKey?: boolean; metaKey?: boolean } = {}) => ({ key, ctrlKey: false, metaKey: false, ...mods });

test.each([
  [key('p', { ctrlKey: true }), 'preview'],
  [key('s', { ctrlKey: true }), 'save'],
  [key('w', { metaKey: true }), 'close'],
  [key('c', { ctrlKey: true }), 'copy'],
  // Shift or Caps Lock: an upper-case letter fires nothing.
  [key('S', { ctrlKey: true }), null],
  [key('P', { metaKey: true }), null],
  [key('s'), null],
  [key('x', { ctrlKey: true }), null],
  [key('Escape', { ctrlKey: true }), null],
])('%j', (event, expected) => expect(editorShortcut(event)).toBe(expected));
