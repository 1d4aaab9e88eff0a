import { markdown } from '@codemirror/lang-markdown';
import { EditorState } from '@codemirror/state';
import { describe, expect, test } from 'vitest';
import { CODE_MASK, insideCode, maskCode } from './code';

describe('insideCode', () => {
  /** "|" marks the position asked about. */
  function at(docWithCursor: string): boolean {
    const pos = docWithCursor.indexOf('|');
    const state = EditorState.create({ doc: docWithCursor.replace('|', ''), extensions: markdown() });
    return insideCode(state, pos);
  }

  test.each([
    ['```make\nall:\n|\tcc x.c\n```\n', true],
    ['```\na\n```|', false],
    ['|```\na\n```', false],
    ['text\n\n```\n|', true],
    ['text\n\n~~~\nopen fence at the end|', true],
    ['para\n\n    indented code|', true],
    ['para\n\n    indented code\n\n|', false],
    ['a `in|line` b', true],
    ['a `inline`| b', false],
    ['a `unclosed| b', false],
    ['plain | text', false],
    ['|', false],
  ])('%j → %s', (doc, expected) => expect(at(doc)).toBe(expected));
});

describe('maskCode', () => {
  const m = (n: number) => CODE_MASK.repeat(n);
  test.each([
    ['a `$$x$$` b', `a ${m(7)} b`],
    ['```\n$$\n```\nafter', `${m(3)}\n${m(2)}\n${m(3)}\nafter`],
    ['x\n\n    | a | b |\n', `x\n\n    ${m(9)}\n`],
    ['no code $$x$$', 'no code $$x$$'],
    ['```\nunclosed\n$$', `${m(3)}\n${m(8)}\n${m(2)}`],
  ])('%j', (text, masked) => expect(maskCode(text)).toBe(masked));
});
