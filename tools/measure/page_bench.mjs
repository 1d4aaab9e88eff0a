// Runs a page module in Debian's Chromium: bundles the entry with Vite as one script that sets
// globalThis[name]. `runPageBench` loads it into a blank page and returns what globalThis[name].run(arg)
// gives; `bundlePage` leaves the loading to its caller. Entries outside frontend/ take their packages from
// the page's own node_modules.
import { createRequire } from "node:module";
import { rmSync } from "node:fs";
import { join, relative } from "node:path";
import { ROOT, launchBrowser, tempDir } from "../../tests/e2e/support.mjs";

const PAGE = join(ROOT, "frontend");

const pagePackages = {
  name: "page-packages",
  async resolveId(source, importer) {
    if (!importer || /^[./]/.test(source) || !relative(PAGE, importer).startsWith("..")) return null;
    return this.resolve(source, join(PAGE, "index.html"), { skipSelf: true });
  },
};

/** The entry bundled as one script; returns its path and a function that removes it. */
export async function bundlePage(entry, name) {
  const { build } = await import(createRequire(join(PAGE, "package.json")).resolve("vite"));
  const out = tempDir("page-bench");
  await build({
    configFile: false,
    root: PAGE,
    logLevel: "warn",
    plugins: [pagePackages],
    build: {
      outDir: out,
      emptyOutDir: true,
      minify: true,
      lib: { entry: join(ROOT, entry), name, formats: ["iife"], fileName: () => "bench.js" },
    },
  });
  return { script: join(out, "bench.js"), remove: () => rmSync(out, { recursive: true, force: true }) };
}

export async function runPageBench(entry, name, arg) {
  const bundle = await bundlePage(entry, name);
  try {
    const browser = await launchBrowser();
    try {
      const tab = await browser.newPage();
      await tab.setContent('<!doctype html><meta charset="utf-8"><body></body>');
      await tab.addScriptTag({ path: bundle.script });
      return await tab.evaluate(([n, a]) => globalThis[n].run(a), [name, arg]);
    } finally {
      await browser.close();
    }
  } finally {
    bundle.remove();
  }
}
