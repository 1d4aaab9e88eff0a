import { describe, expect, test } from 'vitest';
import {
  atQueryStart,
  convertMathDelimiters,
  emphasisEdit,
  exportBaseName,
  isCellGrid,
  isTableText,
  minimalChange,
  TABLE_TEMPLATE,
  tsvToTable,
  zoomIn,
  zoomOut,
} from './text_commands';

/** Applies emphasisEdit to doc with the selection from..to; returns the new text and the selected text. */
function toggle(doc: string, from: number, to: number, marker: string) {
  const m = marker.length;
  const edit = emphasisEdit(
    doc.slice(from, to),
    doc.slice(Math.max(0, from - m), from),
    doc.slice(to, to + m),
    from,
    to,
    marker,
  );
  const next = doc.slice(0, edit.from) + edit.insert + doc.slice(edit.to);
  return { text: next, selected: next.slice(edit.selectFrom, edit.selectTo) };
}

describe('emphasisEdit', () => {
  test.each([
    // Selection carries the markers: they are removed (here the outer asterisk of each pair).
    ['**word** end', 0, 8, '*', '*word* end', '*word*'],
    // Cursor between two pairs: the four asterisks give way to the placeholder.
    ['a ****b', 4, 4, '**', 'a 文本b', '文本'],
    // Markers around a selection are removed.
    ['x **bold** y', 4, 8, '**', 'x bold y', 'bold'],
    // Nothing selected elsewhere: the placeholder between markers, selected.
    ['plain', 5, 5, '**', 'plain**文本**', '文本'],
    ['one two', 4, 7, '***', 'one ***two***', 'two'],
    // A selection too short to hold two markers gets markers added.
    ['*', 0, 1, '*', '***', '*'],
  ])('%j from %d to %d with %j', (doc, from, to, marker, text, selected) => {
    expect(toggle(doc, from, to, marker)).toEqual({ text, selected });
  });
});

describe('tables from tab-separated text', () => {
  test.each([
    ['a\tb', false],
    ['a\tb\n', false],
    ['a\nb', false],
    ['a\tb\nc\td', true],
    ['\n a\tb\r\nc \n', true],
  ])('isTableText(%j) is %s', (text, expected) => expect(isTableText(text)).toBe(expected));

  test.each([
    ['a\tb\nc\td', true],
    ['a\tb\r\nc\td\r\n', true],
    ['\tb\n\t\n', true],
    ['a\tb\tc\nd\te\tf\ng\th\ti\n', true],
    ['a\tb', false],
    ['a\tb\n', false],
    ['a\nb', false],
    // Code with tabs: lines of different widths.
    ['all: x.o\n\tcc -o all x.o\n', false],
    ['a\tb\nc\td\te', false],
    ['a\tb\n\nc\td', false],
  ])('isCellGrid(%j) is %s', (text, expected) => expect(isCellGrid(text)).toBe(expected));

  test('header, delimiter and rows, cells trimmed', () => {
    expect(tsvToTable('Name\t Age \nAnn\t31\r\nBo\t4\n')).toBe(
      '| Name | Age |\n| --- | --- |\n| Ann | 31 |\n| Bo | 4 |\n',
    );
  });

  test('a first row shorter than another is padded to the widest row', () => {
    expect(tsvToTable('h1\th2\n1\t2\t3\n4')).toBe('| h1 | h2 |  |\n| --- | --- | --- |\n| 1 | 2 | 3 |\n| 4 |  |  |\n');
  });

  test('the template has three columns', () => {
    expect(TABLE_TEMPLATE).toBe('| 列1 | 列2 | 列3 |\n| --- | --- | --- |\n|  |  |  |\n');
  });
});

describe('convertMathDelimiters', () => {
  test.each([
    ['inline \\( x^2 \\) and \\(y\\)', 'inline $x^2$ and $y$'],
    ['display \\[\n  a+b\n\\] done', 'display $$a+b$$ done'],
    // A closing parenthesis or bracket inside the run leaves that formula alone.
    ['\\( f(x) \\)', '\\( f(x) \\)'],
    ['\\[ \\sqrt[3]{x} \\]', '\\[ \\sqrt[3]{x} \\]'],
    ['cost $5 \\(a\\)', 'cost $5 $a$'],
    ['nothing here', 'nothing here'],
  ])('%j', (text, expected) => expect(convertMathDelimiters(text)).toBe(expected));
});

test('zoom stays within 10 and 32', () => {
  expect([zoomIn(14), zoomIn(30), zoomIn(31), zoomIn(32)]).toEqual([16, 32, 32, 32]);
  expect([zoomOut(14), zoomOut(12), zoomOut(11), zoomOut(10)]).toEqual([12, 10, 10, 10]);
});

test.each([
  ['see @fig', 4],
  ['[@a; @b', 5],
  ['no trigger', -1],
  ['@' + 'x'.repeat(250), -1],
  ['@' + 'x'.repeat(249), 0],
])('atQueryStart(%j)', (line, expected) => expect(atQueryStart(line)).toBe(expected));

test.each([
  ['notes.md', 'notes'],
  ['a.b.markdown', 'a.b'],
  ['README', 'README'],
  ['v1.0-draft', 'v1.0-draft'],
])('exportBaseName(%j)', (name, expected) => expect(exportBaseName(name)).toBe(expected));

test.each([
  ['a \\(x\\) b', 'a $x$ b'],
  ['same', 'same'],
  ['', 'new'],
  ['aaa', 'aa'],
])('minimalChange(%j, %j) rebuilds the new text', (before, after) => {
  const { from, to, insert } = minimalChange(before, after);
  expect(before.slice(0, from) + insert + before.slice(to)).toBe(after);
  expect(insert.length).toBeLessThanOrEqual(after.length);
});

test('minimalChange touches only the differing middle', () => {
  expect(minimalChange('head \\(x\\) tail', 'head $x$ tail')).toEqual({ from: 5, to: 10, insert: '$x$' });
});
