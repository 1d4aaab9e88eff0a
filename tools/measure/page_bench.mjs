// Runs a page module's measurement in Debian's Chromium: bundles the entry with Vite as one script that
// sets globalThis[name], loads it into a blank page and returns what globalThis[name].run(arg) gives.
import { createRequire } from 'node:module';
import { rmSync } from 'node:fs';
import { join } from 'node:path';
import { ROOT, launchBrowser, tempDir } from '../../tests/e2e/support.mjs';

export async function runPageBench(entry, name, arg) {
  const page = join(ROOT, 'frontend');
  const { build } = await import(createRequire(join(page, 'package.json')).resolve('vite'));
  const out = tempDir('page-bench');
  try {
    await build({
      configFile: false,
      root: page,
      logLevel: 'warn',
      build: {
        outDir: out,
        emptyOutDir: true,
        minify: true,
        lib: { entry: join(page, entry), name, formats: ['iife'], fileName: () => 'bench.js' },
      },
    });
    const browser = await launchBrowser();
    try {
      const tab = await browser.newPage();
      await tab.setContent('<!doctype html><meta charset="utf-8"><body></body>');
      await tab.addScriptTag({ path: join(out, 'bench.js') });
      return await tab.evaluate(([n, a]) => globalThis[n].run(a), [name, arg]);
    } finally {
      await browser.close();
    }
  } finally {
    rmSync(out, { recursive: true, force: true });
  }
}
