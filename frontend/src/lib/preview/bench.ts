// Preview render measurement, bundled on its own and run in Chromium by tools/measure/preview.mjs (the
// page never loads it): the preview's pipeline against marked and KaTeX alone on the same documents.
import katex from 'katex';
import { marked } from 'marked';
import { renderPreviewDocument } from './render';
import { previewFragment } from './sanitize';
import { decorateImages } from './decorate';

const DOC = '/home/user/notes/doc.md';

/**
 * A document of the given number of lines; about one line in ten carries a formula, half of them
 * displayed. Documents of different variants share no formula.
 */
export function documentOf(lines: number, variant = 0): string {
  const out: string[] = [];
  for (let i = 0; out.length < lines; i++) {
    const n = i % 10;
    if (n === 0) out.push(`## Section ${i / 10}`, '');
    else if (n === 3)
      out.push(`The energy $E_${i} = m c^{${variant + 2}} + \\frac{1}{2} k x_{${i}}^2$ holds for **every** case ${i}.`);
    else if (n === 6)
      out.push(
        '$$',
        `\\int_0^{${i}} e^{-x^2}\\,dx = \\sum_{k=0}^{\\infty} \\frac{(-1)^k}{k!} \\alpha_{${i}} + ${variant}`,
        '$$',
      );
    else if (n === 8) out.push('| a | b |', '| - | - |', `| ${i} | \`code\` |`, '', '- item one', '- item two', '');
    else out.push(`Plain text line ${i} with *emphasis*, a [link](https://example.org/${i}) and \`inline code\`.`);
  }
  return out.slice(0, lines).join('\n');
}

const MATH = /\$\$([\s\S]*?)\$\$|\$([^$\n]+?)\$/g;

function baseline(text: string): string {
  const formulas: string[] = [];
  for (const m of text.matchAll(MATH)) {
    formulas.push(
      katex.renderToString((m[1] ?? m[2]).trim(), { displayMode: m[1] !== undefined, throwOnError: false }),
    );
  }
  return (marked.parse(text, { gfm: true, breaks: true, async: false }) as string) + formulas.join('');
}

function timeIt(work: () => void): number {
  const t0 = performance.now();
  work();
  return performance.now() - t0;
}

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

export function run(runs: number) {
  const container = document.createElement('div');
  document.body.append(container);
  const noHandlers = { select() {}, copy() {}, enlarge() {} };
  const ours = (t: string) => {
    container.replaceChildren(previewFragment(renderPreviewDocument(t, DOC)));
    decorateImages(container, noHandlers);
  };
  const theirs = (t: string) => (container.innerHTML = baseline(t));
  // Both sides end with the document in the page. Alternated rounds, so drift of the machine touches both
  // alike; every side renders a document of its own in every round, so none profits from formulas
  // typeset before; the first two rounds warm up.
  const sides = [ours, theirs];
  const times: number[][] = sides.map(() => []);
  for (let round = 0; round < runs + 2; round++) {
    sides.forEach((work, k) => {
      const t = documentOf(5000, 1 + round * sides.length + k);
      if (round < 2) work(t);
      else times[k].push(timeIt(() => work(t)));
    });
  }
  const [previewMs, markedKatexMs] = times.map(median);
  // Typing: the same document again with one line changed, after a render of it.
  const text = documentOf(5000);
  const edited = (t: string, i: number) => t.replace('Plain text line 1 ', `Plain text line 1 edit ${i} `);
  ours(text);
  const editMs = median(Array.from({ length: runs }, (_, i) => timeIt(() => ours(edited(text, i)))));

  let big = text;
  for (let lines = 10_000; big.length < 1_000_000; lines += 5000) big = documentOf(lines, -1);
  const bigFirstMs = timeIt(() => ours(big));
  const bigEditMs = median(Array.from({ length: 3 }, (_, i) => timeIt(() => ours(edited(big, i)))));
  return {
    lines: 5000,
    characters: text.length,
    formulas: [...text.matchAll(MATH)].length,
    runs,
    previewMs,
    markedKatexMs,
    ratio: previewMs / markedKatexMs,
    editMs,
    oneMegabyte: { characters: big.length, lines: big.split('\n').length, firstMs: bigFirstMs, editMs: bigEditMs },
    userAgent: navigator.userAgent,
  };
}
