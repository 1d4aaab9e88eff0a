import { expect, test } from 'vitest';
import { pasteAction } from './clipboard_flows';

const GRID = 'a\tb\nc\td\n';
const MAKE_RULE = 'all: x.o\n\tcc -o all x.o\n';

test.each([
  [{ text: GRID, hasImage: true, plain: false, inCode: false }, 'table'],
  [{ text: GRID, hasImage: true, plain: false, inCode: true }, 'text'],
  [{ text: GRID, hasImage: false, plain: true, inCode: false }, 'text'],
  [{ text: MAKE_RULE, hasImage: false, plain: false, inCode: true }, 'text'],
  [{ text: MAKE_RULE, hasImage: false, plain: false, inCode: false }, 'default'],
  [{ text: '', hasImage: true, plain: false, inCode: true }, 'image'],
  [{ text: '', hasImage: true, plain: false, inCode: false }, 'image'],
  [{ text: 'word', hasImage: false, plain: false, inCode: false }, 'default'],
])('%j → %s', (paste, action) => expect(pasteAction(paste)).toBe(action));
