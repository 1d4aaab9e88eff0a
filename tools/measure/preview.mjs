#!/usr/bin/env node
// Prints the preview's render figures; not a test, nothing is compared against a limit.
//   node tools/measure/preview.mjs [--runs 15] [--json]
// Bundles frontend/src/lib/preview/bench.ts with Vite and runs it in Debian's Chromium: a 5,000-line
// document with about 500 formulas rendered by the preview's pipeline (conversion, typesetting and the
// sanitiser, into the page, images framed) against marked and KaTeX alone on the same text (their HTML
// set as the content); a render after a one-line edit; and the same two for a 1 MB document.
import { createRequire } from 'node:module';
import { rmSync } from 'node:fs';
import { join } from 'node:path';
import { ROOT, launchBrowser, tempDir } from '../../tests/e2e/support.mjs';
import { parseOptions } from './options.mjs';

const options = parseOptions({ runs: 15 });

const page = join(ROOT, 'frontend');
const { build } = await import(createRequire(join(page, 'package.json')).resolve('vite'));
const out = tempDir('preview-bench');
try {
  await build({
    configFile: false,
    root: page,
    logLevel: 'warn',
    build: {
      outDir: out,
      emptyOutDir: true,
      minify: true,
      lib: { entry: join(page, 'src/lib/preview/bench.ts'), name: 'PreviewBench', formats: ['iife'], fileName: () => 'bench.js' },
    },
  });
  const browser = await launchBrowser();
  try {
    const tab = await browser.newPage();
    await tab.setContent('<!doctype html><meta charset="utf-8"><body></body>');
    await tab.addScriptTag({ path: join(out, 'bench.js') });
    const result = await tab.evaluate((runs) => globalThis.PreviewBench.run(runs), options.runs);
    if (options.json) console.log(JSON.stringify(result, null, 2));
    else {
      const ms = (v) => `${v.toFixed(1)} ms`;
      console.log(`${result.lines} lines, ${result.characters} characters, ${result.formulas} formulas; median of ${result.runs} runs`);
      console.log(`  preview pipeline into the page ${ms(result.previewMs)}, marked + KaTeX into the page ${ms(result.markedKatexMs)}: ratio ${result.ratio.toFixed(2)}`);
      console.log(`  again after a one-line edit ${ms(result.editMs)}`);
      const big = result.oneMegabyte;
      console.log(`1 MB document (${big.characters} characters, ${big.lines} lines): first render ${ms(big.firstMs)}, after a one-line edit ${ms(big.editMs)}`);
      console.log(result.userAgent);
    }
  } finally {
    await browser.close();
  }
} finally {
  rmSync(out, { recursive: true, force: true });
}
