// The preview's content kept in step with the document block by block: a block whose key is unchanged
// keeps its elements (images do not load again, the scroll stays), only new blocks are rendered and
// sanitised, and the content is patched, not replaced. Rendering yields to the page between slices, so a
// long document never holds up typing for longer than a frame.
import type { PreviewBlock, PreviewReading } from './render';
import { previewFragment } from './sanitize';

/** Work between two yields to the page, in ms: under a frame. */
const SLICE_MS = 8;

/** A shown block's elements and the source lines they stand for. */
export interface BlockPlace {
  start: number;
  end: number;
  first: Element;
  last: Element;
}

interface Shown {
  key: string;
  start: number;
  end: number;
  nodes: Node[];
}

type Yield = () => Promise<void>;

/** Lets the page handle input and paint before the next slice of work. */
export const yieldToPage: Yield = () =>
  new Promise((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => resolve();
    channel.port2.postMessage(null);
  });

const nodesOf = (block: PreviewBlock): Node[] => [...previewFragment(block.render()).childNodes];

function markLines(shown: Shown): void {
  const start = String(shown.start);
  const end = String(shown.end);
  for (const node of shown.nodes) {
    if (!(node instanceof Element)) continue;
    // Written only when changed: lines shift below every edit, the elements need not be touched then.
    if (node.getAttribute('data-source-line') !== start) node.setAttribute('data-source-line', start);
    if (node.getAttribute('data-source-end') !== end) node.setAttribute('data-source-end', end);
  }
}

export class BlockView {
  private shown: Shown[] = [];
  private places: BlockPlace[] = [];
  /** Blocks rendered anew by the last completed show. */
  renderedLast = 0;

  /** The container holds nothing but what this view puts there. */
  constructor(
    private readonly container: HTMLElement,
    private readonly pause: Yield = yieldToPage,
  ) {}

  /**
   * Shows the reading. Resolves true once the content shows it, false when cancelled() turned true at a
   * pause (a newer text came): the content then still shows the last completed reading.
   */
  async show(reading: PreviewReading, cancelled: () => boolean): Promise<boolean> {
    const spare = new Map<string, Shown[]>();
    for (const shown of this.shown) spare.set(shown.key, [...(spare.get(shown.key) ?? []), shown]);
    const next = reading.blocks.map((block) => {
      const kept = spare.get(block.key)?.shift();
      return { key: block.key, start: block.start, end: block.end, nodes: kept?.nodes ?? null, block };
    });
    let rendered = 0;
    let sliceEnd = performance.now() + SLICE_MS;
    for (const entry of next) {
      if (entry.nodes) continue;
      if (performance.now() > sliceEnd) {
        await this.pause();
        if (cancelled()) return false;
        sliceEnd = performance.now() + SLICE_MS;
      }
      entry.nodes = nodesOf(entry.block);
      rendered++;
    }
    this.patch(
      next as Shown[],
      [...spare.values()].flat().flatMap((s) => s.nodes),
    );
    this.renderedLast = rendered;
    return true;
  }

  /** Where each shown block is, in document order (blocks that show no element left out). */
  blockPlaces(): BlockPlace[] {
    return this.places;
  }

  private patch(next: Shown[], unused: Node[]): void {
    for (const node of unused) node.parentNode?.removeChild(node);
    let cursor = this.container.firstChild;
    for (const shown of next) {
      markLines(shown);
      for (const node of shown.nodes) {
        if (node === cursor) cursor = cursor.nextSibling;
        else this.container.insertBefore(node, cursor);
      }
    }
    this.shown = next.map(({ key, start, end, nodes }) => ({ key, start, end, nodes }));
    this.places = this.shown.flatMap((s) => {
      const elements = s.nodes.filter((n): n is Element => n instanceof Element);
      return elements.length ? [{ start: s.start, end: s.end, first: elements[0], last: elements.at(-1)! }] : [];
    });
  }
}
