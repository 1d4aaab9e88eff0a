import { expect, test } from 'vitest';
import { rectsFile } from './test_rects';

test.each([
  ['', null],
  ['#token=ab', null],
  ['#test-rects=%2Ftmp%2Fa%20b.json', '/tmp/a b.json'],
  ['#token=ab&test-rects=/tmp/r.json&x=1', '/tmp/r.json'],
])('the switch in %j names %j', (hash, file) => expect(rectsFile(hash)).toBe(file));
