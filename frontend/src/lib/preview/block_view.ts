// The preview's content kept in step with the document block by block: a block whose key is unchanged
// keeps its elements (images do not load again, the scroll stays), only new blocks are rendered and
// sanitised, and the content is patched, not replaced. Rendering yields to the page between slices, so a
// long document never holds up typing for longer than a frame.
import type { PreviewReading } from './render';
import { previewNodes } from './sanitize';

/**
 * Converting between two yields to the page, in ms; sanitising what was converted takes about as long
 * again, so a slice stays under a frame.
 */
const SLICE_MS = 6;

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

/** A block to show, and whether its lines differ from those its kept elements are marked with. */
interface Placed extends Shown {
  moved: boolean;
}

type Yield = () => Promise<void>;

/** Lets the page handle input and paint before the next slice of work. */
export const yieldToPage: Yield = () =>
  new Promise((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => resolve();
    channel.port2.postMessage(null);
  });

function markLines(shown: Shown): void {
  const count = String(shown.end - shown.start);
  for (const node of shown.nodes) {
    if (!(node instanceof HTMLElement)) continue;
    node.setAttribute('data-source-line', String(shown.start));
    node.setAttribute('data-source-end', String(shown.end));
    // The height a block out of view is taken to have, until it has been laid out once.
    if (node.style.getPropertyValue('--source-lines') !== count) node.style.setProperty('--source-lines', count);
  }
}

export class BlockView {
  private shown: Shown[] = [];
  private places: BlockPlace[] = [];
  /** Blocks rendered anew by the last completed show. */
  renderedLast = 0;

  private readonly prepare: (made: DocumentFragment) => void;
  private readonly pause: Yield;

  /**
   * The container holds nothing but what this view puts there. `prepare` finishes new elements before they
   * are shown, once for each slice's sanitised fragment (it may replace a block's top elements); `pause`
   * yields between slices.
   */
  constructor(
    private readonly container: HTMLElement,
    options: { prepare?: (made: DocumentFragment) => void; pause?: Yield } = {},
  ) {
    this.prepare = options.prepare ?? (() => {});
    this.pause = options.pause ?? yieldToPage;
  }

  /**
   * Shows the reading. Resolves true once the content shows it, false when cancelled() turned true at a
   * pause (a newer text came): the content then still shows the last completed reading.
   */
  async show(reading: PreviewReading, cancelled: () => boolean): Promise<boolean> {
    const spare = new Map<string, Shown[]>();
    for (const shown of this.shown) {
      const same = spare.get(shown.key);
      if (same) same.push(shown);
      else spare.set(shown.key, [shown]);
    }
    const next = reading.blocks.map((block) => {
      const kept = spare.get(block.key)?.shift();
      // Lines shift below an edit that adds or removes some; the rest of a long document is not touched.
      const moved = !kept || kept.start !== block.start || kept.end !== block.end;
      return { key: block.key, start: block.start, end: block.end, nodes: kept?.nodes ?? null, moved, block };
    });
    const pending = next.filter((entry) => !entry.nodes);
    for (let done = 0; done < pending.length;) {
      if (done > 0) {
        await this.pause();
        if (cancelled()) return false;
      }
      const from = done;
      const converted = [];
      const sliceEnd = performance.now() + SLICE_MS;
      do converted.push(pending[done++].block.render());
      while (done < pending.length && performance.now() < sliceEnd);
      previewNodes(converted, this.prepare).forEach((nodes, i) => (pending[from + i].nodes = nodes));
    }
    this.patch(
      next as Placed[],
      [...spare.values()].flat().flatMap((s) => s.nodes),
    );
    this.renderedLast = pending.length;
    return true;
  }

  /** Where each shown block is, in document order (blocks that show no element left out). */
  blockPlaces(): BlockPlace[] {
    return this.places;
  }

  private patch(next: Placed[], unused: Node[]): void {
    for (const node of unused) node.parentNode?.removeChild(node);
    // Nodes to put before the cursor are gathered first: one insertion for each run of them (which
    // empties the fragment again).
    let cursor = this.container.firstChild;
    const run = document.createDocumentFragment();
    const insertRun = () => {
      if (run.firstChild) this.container.insertBefore(run, cursor);
    };
    for (const shown of next) {
      if (shown.moved) markLines(shown);
      for (const node of shown.nodes) {
        if (node !== cursor) run.append(node);
        else {
          insertRun();
          cursor = cursor.nextSibling;
        }
      }
    }
    insertRun();
    this.shown = next.map(({ key, start, end, nodes }) => ({ key, start, end, nodes }));
    this.places = this.shown.flatMap((s) => {
      const elements = s.nodes.filter((n): n is Element => n instanceof Element);
      return elements.length ? [{ start: s.start, end: s.end, first: elements[0], last: elements.at(-1)! }] : [];
    });
  }
}
