// @vitest-environment jsdom
import { expect, test } from 'vitest';
import { rectsFile, symbolTexts } from './test_rects';

test.each([
  ['', null],
  ['#token=ab', null],
  ['#test-rects=%2Ftmp%2Fa%20b.json', '/tmp/a b.json'],
  ['#token=ab&test-rects=/tmp/r.json&x=1', '/tmp/r.json'],
])('the switch in %j names %j', (hash, file) => expect(rectsFile(hash)).toBe(file));

test('symbols a font may lack are found in the interface, not in documents', () => {
  const root = document.createElement('div');
  root.innerHTML = [
    '<button>📥 Docx</button><span>▶</span><span>导出 HTML</span><span>行 3，字符 12</span>',
    '<div class="cm-editor"><div>→ typed ★</div></div><div data-testid="preview"><p>✓ done</p></div>',
  ].join('');
  expect(symbolTexts(root)).toEqual(['📥 Docx', '▶']);
});
