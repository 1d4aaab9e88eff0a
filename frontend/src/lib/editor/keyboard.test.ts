import { expect, test } from 'vitest';
import { editorShortcut } from './keyboard';

type Mods = { ctrlKey?: boolean; metaKey?: boolean; shiftKey?: boolean; altKey?: boolean };
const key = (key: string, mods: Mods = {}) => ({
  key,
  ctrlKey: false,
  metaKey: false,
  shiftKey: false,
  altKey: false,
  ...mods,
});

test.each([
  [key('p', { ctrlKey: true }), 'preview'],
  [key('s', { ctrlKey: true }), 'save'],
  [key('w', { metaKey: true }), 'close'],
  [key('c', { ctrlKey: true }), 'copy'],
  // Caps Lock on: the letter arrives in upper case without Shift and still counts.
  [key('S', { ctrlKey: true }), 'save'],
  [key('P', { metaKey: true }), 'preview'],
  // Shift (with or without Caps Lock) or Alt make another combination.
  [key('S', { ctrlKey: true, shiftKey: true }), null],
  [key('s', { ctrlKey: true, shiftKey: true }), null],
  [key('s', { ctrlKey: true, altKey: true }), null],
  [key('s'), null],
  [key('x', { ctrlKey: true }), null],
  [key('Escape', { ctrlKey: true }), null],
])('%j', (event, expected) => expect(editorShortcut(event)).toBe(expected));
