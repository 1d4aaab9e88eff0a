import { describe, expect, it } from 'vitest';
import { lineAtOffset, offsetOfLine, type BlockExtent } from './line_map';

const block = (start: number, end: number, top: number, bottom: number): BlockExtent => ({
  start,
  end,
  top: () => top,
  bottom: () => bottom,
});

// A heading, a one-line image 1000 px tall, then a paragraph of four lines.
const BLOCKS = [block(2, 3, 24, 60), block(4, 5, 80, 1080), block(6, 10, 1100, 1200)];

describe('source lines and preview offsets', () => {
  it.each([
    ['a line above the first block', 1, 12],
    ['a block start', 2, 24],
    ['the middle of the tall image', 4.5, 580],
    ['the gap after the image', 5.5, 1090],
    ['inside the paragraph', 8, 1150],
    ['beyond the last block', 40, 1200],
  ])('maps %s both ways', (_, line, offset) => {
    expect(offsetOfLine(BLOCKS, line)).toBeCloseTo(offset);
    expect(lineAtOffset(BLOCKS, offset)).toBeCloseTo(Math.min(line, 10));
  });

  it('has no mapping without blocks', () => {
    expect(offsetOfLine([], 3)).toBeNull();
    expect(lineAtOffset([], 30)).toBeNull();
  });
});
