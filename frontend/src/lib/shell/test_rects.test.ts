// @vitest-environment jsdom
import { afterEach, expect, test, vi } from 'vitest';
import { call } from '../bridge/transport';
import { publishRectsOnRequest, rectsFile, symbolTexts } from './test_rects';

vi.mock('../bridge/transport', () => ({ call: vi.fn(() => Promise.resolve()) }));
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.clearAllMocks();
});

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

// The build sets the constant (vite.config.ts); a build without it must ignore the address entirely.
test.each([
  ['left out', false, []],
  ['built in', true, ['/tmp/rects.json']],
])('with the switch %s, a test-rects address makes the page write %j', async (_, built, files) => {
  vi.stubGlobal('__PENVARA_TEST_SWITCHES__', built);
  vi.useFakeTimers();
  location.hash = '#test-rects=/tmp/rects.json';
  publishRectsOnRequest();
  await vi.runAllTimersAsync();
  expect(vi.mocked(call).mock.calls.map(([, args]) => (args as string[])[0])).toEqual(files);
});
