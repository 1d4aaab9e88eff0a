// Source lines to places in the preview and back, through the preview's blocks: a line inside a block
// maps to the same share of the block's height, a line between two blocks to the same share of the gap
// between them. A tall image or table then moves the preview by its own height, not the whole document's
// proportion.

/** A block of the preview: its source lines [start, end) and where it lies in the preview's content. */
export interface BlockExtent {
  start: number;
  end: number;
  top(): number;
  bottom(): number;
}

/** The last index whose block passes the test (tests must hold for a prefix of the blocks), else -1. */
function lastPassing(blocks: BlockExtent[], test: (block: BlockExtent) => boolean): number {
  let low = 0;
  let high = blocks.length;
  while (low < high) {
    const middle = (low + high) >> 1;
    if (test(blocks[middle])) low = middle + 1;
    else high = middle;
  }
  return low - 1;
}

/** The point of [from, to] at the share (at - a) / (b - a) of [a, b]. */
function across(at: number, a: number, b: number, from: number, to: number): number {
  return b > a ? from + ((at - a) / (b - a)) * (to - from) : from;
}

/** The preview offset of a source line (fractional, from 0); null when the preview has no blocks. */
export function offsetOfLine(blocks: BlockExtent[], line: number): number | null {
  if (!blocks.length) return null;
  const i = lastPassing(blocks, (b) => b.start <= line);
  if (i < 0) return across(line, 0, blocks[0].start, 0, blocks[0].top());
  const block = blocks[i];
  if (line < block.end) return across(line, block.start, block.end, block.top(), block.bottom());
  const next = blocks[i + 1];
  return next ? across(line, block.end, next.start, block.bottom(), next.top()) : block.bottom();
}

/** The source line (fractional) at a preview offset; null when the preview has no blocks. */
export function lineAtOffset(blocks: BlockExtent[], offset: number): number | null {
  if (!blocks.length) return null;
  const i = lastPassing(blocks, (b) => b.top() <= offset);
  if (i < 0) return across(offset, 0, blocks[0].top(), 0, blocks[0].start);
  const block = blocks[i];
  if (offset < block.bottom()) return across(offset, block.top(), block.bottom(), block.start, block.end);
  const next = blocks[i + 1];
  return next ? across(offset, block.bottom(), next.top(), block.end, next.start) : block.end;
}
