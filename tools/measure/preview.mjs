#!/usr/bin/env node
// Prints the preview's render figures; not a test, nothing is compared against a limit.
//   node tools/measure/preview.mjs [--runs 15] [--json]
// In Debian's Chromium:
// - script time, from tools/measure/preview_bench.ts bundled with Vite into a blank page: first renders
//   of a 5,000-line document with about 500 formulas and of a 1 MB one by the preview's pipeline
//   (conversion, typesetting, the sanitiser, into the page block by block, images framed) against marked
//   and KaTeX alone on the same text (their HTML set as the content), and a render after a one-line edit;
// - main-thread time in the app (browser mode), from a performance trace: the 1 MB document's first
//   render when the preview is switched on, and one key typed into a line of it until the preview shows
//   the edit (the key, the editor's report, the render; script, style, layout and paint), with the part
//   the key itself takes.
// The machine's load average is printed with the figures: on a shared machine compare ratios.
import { loadavg } from "node:os";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { launchBrowser, startServer } from "../../tests/e2e/support.mjs";
import { openEditor } from "../../tests/e2e/editor_page.mjs";
import { bundlePage } from "./page_bench.mjs";
import { busyUs, parseTrace } from "./trace.mjs";
import { parseOptions } from "./options.mjs";

const options = parseOptions({ runs: 15 });

const KEYSTROKE_WINDOW_US = 250_000;
const TRACE = { categories: ["devtools.timeline", "disabled-by-default-devtools.timeline"] };

/** The bench module's figures and its 1 MB document. */
async function scriptFigures(browser, script) {
  const page = await browser.newPage();
  try {
    await page.setContent('<!doctype html><meta charset="utf-8"><body></body>');
    await page.addScriptTag({ path: script });
    const figures = await page.evaluate((runs) => globalThis.PreviewBench.run(runs), options.runs);
    const big = await page.evaluate(() => globalThis.PreviewBench.megabyteDocument());
    return { figures, big };
  } finally {
    await page.close();
  }
}

/** Main-thread milliseconds of a trace from its first key on: all of it, and style, layout and paint. */
function mainThreadFrom(trace) {
  const { keyTimes, tasks, rendering } = parseTrace(trace);
  const from = keyTimes[0] - 1000;
  return {
    ms: busyUs(tasks, from, Infinity) / 1000,
    renderingMs: busyUs(rendering, from, Infinity) / 1000,
    keyMs: busyUs(tasks, from, keyTimes[0] + KEYSTROKE_WINDOW_US) / 1000,
  };
}

/**
 * Resolves once the preview has shown `renders` renders. An observer in the page waits for the attribute:
 * polling a locator would query a page of some 400k elements again and again, and its work would be
 * counted in the trace as the page's.
 */
async function rendersShown(page, renders) {
  await page.waitForFunction(() => document.querySelector('[data-testid="preview"]'), null, { timeout: 600_000 });
  await page.evaluate(
    (n) =>
      new Promise((resolve) => {
        const preview = document.querySelector('[data-testid="preview"]');
        const check = () => {
          if (preview.dataset.renderCount !== String(n)) return;
          watcher.disconnect();
          resolve();
        };
        const watcher = new MutationObserver(check);
        watcher.observe(preview, { attributes: true, attributeFilter: ["data-render-count"] });
        check();
      }),
    renders,
  );
}

/** Runs `act` under a trace and waits until the preview has shown `renders` renders. */
async function traced(browser, page, renders, act) {
  await browser.startTracing(page, TRACE);
  await act();
  await rendersShown(page, renders);
  return mainThreadFrom(await browser.stopTracing());
}

async function appFigures(browser, text) {
  const server = await startServer();
  try {
    writeFileSync(join(server.workspace, "large.md"), text);
    const page = await browser.newPage({ viewport: { width: 1100, height: 700 } });
    page.setDefaultTimeout(120_000);
    await page.goto(server.url, { timeout: 120_000 });
    const content = await openEditor(page, server, "large.md");
    await content.click();
    const previewBox = page.locator(".preview-pane-box");
    if ((await previewBox.count()) > 0) {
      await page.keyboard.press("Control+p");
      await previewBox.waitFor({ state: "detached" });
    }
    const first = await traced(browser, page, 1, () => page.keyboard.press("Control+p"));
    // The third line is a paragraph: a key at its end changes that one block.
    await page.keyboard.press("Control+Home");
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("End");
    const edit = await traced(browser, page, 2, () => page.keyboard.type("x"));
    return { first, edit };
  } finally {
    await server.stop();
  }
}

const browser = await launchBrowser();
const bundle = await bundlePage("tools/measure/preview_bench.ts", "PreviewBench");
try {
  const load = loadavg();
  const { figures, big } = await scriptFigures(browser, bundle.script);
  const app = await appFigures(browser, big);
  const result = { ...figures, app, loadAverage: { atStart: load, atEnd: loadavg() } };
  if (options.json) console.log(JSON.stringify(result, null, 2));
  else print(result);
} finally {
  bundle.remove();
  await browser.close();
}

function print(result) {
  const ms = (v) => `${v.toFixed(1)} ms`;
  const ratio = (v) => `${v.toFixed(2)}x`;
  const { app, oneMegabyte: big } = result;
  console.log(`load average ${result.loadAverage.atStart.map((v) => v.toFixed(1)).join(" ")} at the start`);
  console.log(
    `${result.lines} lines, ${result.characters} characters, ${result.formulas} formulas; median of ${result.runs} runs (script)`,
  );
  console.log(
    `  first render ${ms(result.previewMs)}, marked + KaTeX ${ms(result.markedKatexMs)}: ${ratio(result.ratio)}`,
  );
  console.log(`  after a one-line edit ${ms(result.editMs)}`);
  console.log(`1 MB document (${big.characters} characters, ${big.lines} lines; one run, script)`);
  console.log(`  first render ${ms(big.firstMs)}, marked + KaTeX ${ms(big.markedKatexMs)}: ${ratio(big.ratio)}`);
  console.log(`  after a one-line edit ${ms(big.editMs)}`);
  console.log("1 MB document in the app (main-thread time from a trace)");
  console.log(`  first render ${ms(app.first.ms)} (style, layout and paint ${ms(app.first.renderingMs)})`);
  console.log(
    `  a key until the preview shows it ${ms(app.edit.ms)} (style, layout and paint ${ms(app.edit.renderingMs)}; ` +
      `the key itself ${ms(app.edit.keyMs)}): ${((app.edit.ms / app.first.ms) * 100).toFixed(1)} % of the first render`,
  );
  console.log(`load average ${result.loadAverage.atEnd.map((v) => v.toFixed(1)).join(" ")} at the end`);
  console.log(result.userAgent);
}
