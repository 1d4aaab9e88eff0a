import { EditorState, type ChangeSpec } from '@codemirror/state';
import type { DecorationSet } from '@codemirror/view';
import { expect, test } from 'vitest';
import { emphasisAfterEdit, visibleEmphasis } from './emphasis_marks';

const TEXT = ['*a* plain', '**b** and *c*', 'none here', '***d*** end', 'last *e*'].join('\n');

const listed = (set: DecorationSet, state: EditorState) => {
  const found: string[] = [];
  set.between(0, state.doc.length, (from, to, deco) => {
    found.push(`${deco.spec.class}:${state.sliceDoc(from, to)}@${from}`);
  });
  return found;
};

// After any edit the kept-and-patched colours are those a full search of the same lines finds.
test.each<[string, ChangeSpec]>([
  ['a mark closed by a keystroke', { from: 16, insert: '*' }],
  ['a closing mark removed', { from: 12, to: 13 }],
  ['a line joined to the next', { from: 9, to: 10 }],
  ['a line split in the middle of a run', { from: 2, insert: '\n' }],
  ['several lines replaced', { from: 3, to: 30, insert: ' *x*\n**y**' }],
  ['text typed at the end', { from: TEXT.length, insert: ' **f**' }],
  ['everything deleted', { from: 0, to: TEXT.length }],
])('%s', (_name, change) => {
  const before = EditorState.create({ doc: TEXT });
  const whole = (s: EditorState) => [{ from: 0, to: s.doc.length }];
  const update = before.update({ changes: change });
  const after = update.state;
  const patched = emphasisAfterEdit(
    visibleEmphasis(before.doc, whole(before)),
    update.changes,
    after.doc,
    whole(after),
  );
  expect(listed(patched, after)).toEqual(listed(visibleEmphasis(after.doc, whole(after)), after));
});

test('an edit searches again only the changed lines in view; the others keep their colours, moved along', () => {
  const before = EditorState.create({ doc: TEXT });
  // A letter before the first line, and the last line's closing mark deleted while out of view.
  const update = before.update({
    changes: [
      { from: 0, insert: 'x' },
      { from: 53, to: 54 },
    ],
  });
  const all = visibleEmphasis(before.doc, [{ from: 0, to: TEXT.length }]);
  const patched = emphasisAfterEdit(all, update.changes, update.state.doc, [{ from: 0, to: 5 }]);
  expect(listed(patched, update.state)).toEqual([
    'cm-emphasis-italic:*a*@1',
    'cm-emphasis-bold:**b**@11',
    'cm-emphasis-italic:*c*@21',
    'cm-emphasis-bold-italic:***d***@35',
    'cm-emphasis-italic:*e@52',
  ]);
});
