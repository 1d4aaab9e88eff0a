#!/usr/bin/env node
// Prints the preview's render figures; not a test, nothing is compared against a limit.
//   node tools/measure/preview.mjs [--runs 15] [--json]
// Bundles frontend/src/lib/preview/bench.ts with Vite and runs it in Debian's Chromium: a 5,000-line
// document with about 500 formulas rendered by the preview's pipeline (conversion, typesetting and the
// sanitiser, into the page, images framed) against marked and KaTeX alone on the same text (their HTML
// set as the content); a render after a one-line edit; and the same two for a 1 MB document.
import { runPageBench } from "./page_bench.mjs";
import { parseOptions } from "./options.mjs";

const options = parseOptions({ runs: 15 });

const result = await runPageBench("src/lib/preview/bench.ts", "PreviewBench", options.runs);
if (options.json) console.log(JSON.stringify(result, null, 2));
else {
  const ms = (v) => `${v.toFixed(1)} ms`;
  console.log(
    `${result.lines} lines, ${result.characters} characters, ${result.formulas} formulas; median of ${result.runs} runs`,
  );
  console.log(
    `  preview pipeline into the page ${ms(result.previewMs)}, marked + KaTeX into the page ${ms(result.markedKatexMs)}: ratio ${result.ratio.toFixed(2)}`,
  );
  console.log(`  again after a one-line edit ${ms(result.editMs)}`);
  const big = result.oneMegabyte;
  console.log(
    `1 MB document (${big.characters} characters, ${big.lines} lines): first render ${ms(big.firstMs)}, after a one-line edit ${ms(big.editMs)}`,
  );
  console.log(result.userAgent);
}
