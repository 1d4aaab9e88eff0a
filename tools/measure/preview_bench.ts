// Preview render measurement, bundled on its own and run in Chromium by tools/measure/preview.mjs: the
// preview's pipeline against marked and KaTeX alone on the same documents.
import katex from "katex";
import { marked } from "marked";
import { readPreview } from "../../frontend/src/lib/preview/render";
import { BlockView } from "../../frontend/src/lib/preview/block_view";
import { decorateImages } from "../../frontend/src/lib/preview/decorate";

const DOC = "/home/user/notes/doc.md";

/**
 * A document of the given number of lines; about one line in ten carries a formula, half of them
 * displayed. Documents of different variants share no formula.
 */
export function documentOf(lines: number, variant = 0): string {
  const out: string[] = [];
  for (let i = 0; out.length < lines; i++) {
    const n = i % 10;
    if (n === 0) out.push(`## Section ${i / 10}`, "");
    else if (n === 3)
      out.push(`The energy $E_${i} = m c^{${variant + 2}} + \\frac{1}{2} k x_{${i}}^2$ holds for **every** case ${i}.`);
    else if (n === 6)
      out.push(
        "$$",
        `\\int_0^{${i}} e^{-x^2}\\,dx = \\sum_{k=0}^{\\infty} \\frac{(-1)^k}{k!} \\alpha_{${i}} + ${variant}`,
        "$$",
      );
    else if (n === 8) out.push("| a | b |", "| - | - |", `| ${i} | \`code\` |`, "", "- item one", "- item two", "");
    else out.push(`Plain text line ${i} with *emphasis*, a [link](https://example.org/${i}) and \`inline code\`.`);
  }
  return out.slice(0, lines).join("\n");
}

const MATH = /\$\$([\s\S]*?)\$\$|\$([^$\n]+?)\$/g;

function baseline(text: string): string {
  const formulas: string[] = [];
  for (const m of text.matchAll(MATH)) {
    formulas.push(
      katex.renderToString((m[1] ?? m[2]).trim(), { displayMode: m[1] !== undefined, throwOnError: false }),
    );
  }
  return (marked.parse(text, { gfm: true, breaks: true, async: false }) as string) + formulas.join("");
}

async function timeIt(work: () => Promise<unknown>): Promise<number> {
  const t0 = performance.now();
  await work();
  return performance.now() - t0;
}

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

async function medianOf(runs: number, work: (i: number) => Promise<unknown>): Promise<number> {
  const times: number[] = [];
  for (let i = 0; i < runs; i++) times.push(await timeIt(() => work(i)));
  return median(times);
}

/** A container of its own in the page, shown as the app shows it: block by block, images framed. */
function previewInPage() {
  const container = document.createElement("div");
  document.body.append(container);
  const noHandlers = { select() {}, copy() {}, enlarge() {} };
  const view = new BlockView(container, { prepare: (made) => decorateImages(made, noHandlers) });
  return {
    show: (text: string) => view.show(readPreview(text, DOC), () => false),
    remove: () => container.remove(),
  };
}

function baselineInPage() {
  const container = document.createElement("div");
  document.body.append(container);
  return { show: async (text: string) => (container.innerHTML = baseline(text)), remove: () => container.remove() };
}

/** First renders of fresh documents, ours against marked + KaTeX alone, in alternated rounds. */
async function firstRenders(lines: number, runs: number, warmUps: number): Promise<[number, number]> {
  const sides = [previewInPage, baselineInPage];
  const times: number[][] = sides.map(() => []);
  // Every side renders a document of its own into a fresh container in every round, so none profits
  // from formulas typeset or elements made before; the first rounds warm up.
  for (let round = 0; round < runs + warmUps; round++) {
    for (const [k, make] of sides.entries()) {
      const t = documentOf(lines, 1 + round * sides.length + k);
      const side = make();
      const ms = await timeIt(() => side.show(t));
      side.remove();
      if (round >= warmUps) times[k].push(ms);
    }
  }
  return [median(times[0]), median(times[1])];
}

const edited = (t: string, i: number) => t.replace("Plain text line 1 ", `Plain text line 1 edit ${i} `);

/** A document of the same kind of at least 1 MB, and its lines. */
function megabyte(): [string, number] {
  let lines = 10_000;
  while (documentOf(lines, -1).length < 1_000_000) lines += 5000;
  return [documentOf(lines, -1), lines];
}

export const megabyteDocument = () => megabyte()[0];

export async function run(runs: number) {
  const [previewMs, markedKatexMs] = await firstRenders(5000, runs, 2);
  const text = documentOf(5000);
  const preview = previewInPage();
  await preview.show(text);
  const editMs = await medianOf(runs, (i) => preview.show(edited(text, i)));
  preview.remove();

  const [big, lines] = megabyte();
  const [bigFirstMs, bigMarkedKatexMs] = await firstRenders(lines, 1, 1);
  const bigPreview = previewInPage();
  await bigPreview.show(big);
  const bigEditMs = await medianOf(3, (i) => bigPreview.show(edited(big, i)));
  bigPreview.remove();
  return {
    lines: 5000,
    characters: text.length,
    formulas: [...text.matchAll(MATH)].length,
    runs,
    previewMs,
    markedKatexMs,
    ratio: previewMs / markedKatexMs,
    editMs,
    oneMegabyte: {
      characters: big.length,
      lines,
      firstMs: bigFirstMs,
      markedKatexMs: bigMarkedKatexMs,
      ratio: bigFirstMs / bigMarkedKatexMs,
      editMs: bigEditMs,
    },
    userAgent: navigator.userAgent,
  };
}
