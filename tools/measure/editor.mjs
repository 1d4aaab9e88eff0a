#!/usr/bin/env node
// Prints what typing costs in the editor against CodeMirror alone; not a test, nothing is compared
// against a limit.
//   node tools/measure/editor.mjs [--keys 20] [--size 1000000] [--previewSize 30000] [--json]
// Figures are CPU time of the page's main thread. In Debian's Chromium against browser mode, a Markdown
// document of about --size characters (headings, emphasis, mathematics, lists) and a short one are opened;
// keys are typed half a second apart while the browser records a performance trace. The same keys go to
// two blank pages holding only CodeMirror at the app editor's size and zoom: with CodeMirror's own
// extensions (the anchor) and with the app's editing extensions. Last, the app with the preview open, on
// the short document and one of --previewSize characters. From the trace's tasks on the page's main
// thread:
// - keystroke: all work from the key's dispatch until the next 250 ms (handling, the editor's update,
//   layout and paint), apart from idle-time callbacks; "rendering" is the part spent in style, layout and
//   paint, the rest is script;
// - idle parse: the idle-time callbacks in that window (the editor's background parsing, which yields to
//   input and is bounded in how far ahead of the view it parses);
// - report: the work of the timer task that hands the text to the tab 300 ms after the key, with the
//   store updates and redrawing it causes (the preview's render, when it is open).
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { launchBrowser, startServer } from "../../tests/e2e/support.mjs";
import { openEditor } from "../../tests/e2e/editor_page.mjs";
import { parseOptions } from "./options.mjs";
import { bundlePage } from "./page_bench.mjs";
import { busyUs, parseTrace } from "./trace.mjs";

const options = parseOptions({ keys: 20, size: 1_000_000, previewSize: 30_000 });

const KEY_GAP_MS = 500;
const KEYSTROKE_WINDOW_US = 250_000;
const REPORT_WINDOW_US = [290_000, 480_000];
function documentOf(size) {
  const lines = [];
  let length = 0;
  for (let i = 0; length < size; i++) {
    const line =
      i % 40 === 0
        ? `## Section ${i / 40}`
        : i % 7 === 0
          ? `- item ${i} with *emphasis* and a formula $x_${i}^2$`
          : `Line ${i}: some **bold** text, ***both***, *italic* and \\(a+b\\) before the end of the line.`;
    lines.push(line);
    length += line.length + 1;
  }
  return lines.join("\n");
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)] ?? NaN;
const max = (values) => Math.max(...values);

/** Types the keys into the focused editor of `page` under a trace; the figures per key. */
async function typeTraced(browser, page, name, text) {
  await page.waitForTimeout(1000);
  await browser.startTracing(page, { categories: ["devtools.timeline", "disabled-by-default-devtools.timeline"] });
  for (let i = 0; i < options.keys; i++) {
    await page.keyboard.type(String.fromCharCode(97 + (i % 26)));
    await page.waitForTimeout(KEY_GAP_MS);
  }
  const { keyTimes, tasks, rendering, idle } = parseTrace(await browser.stopTracing());
  const ms = (events, from, to) => busyUs(events, from, to) / 1000;
  const idleParse = keyTimes.map((t) => ms(idle, t - 1000, t + KEYSTROKE_WINDOW_US));
  const keystroke = keyTimes.map((t, i) => ms(tasks, t - 1000, t + KEYSTROKE_WINDOW_US) - idleParse[i]);
  const keystrokeRendering = keyTimes.map((t) => ms(rendering, t - 1000, t + KEYSTROKE_WINDOW_US));
  const report = keyTimes.map((t) => ms(tasks, t + REPORT_WINDOW_US[0], t + REPORT_WINDOW_US[1]));
  const reportRendering = keyTimes.map((t) => ms(rendering, t + REPORT_WINDOW_US[0], t + REPORT_WINDOW_US[1]));
  return {
    document: name,
    characters: text.length,
    keys: keyTimes.length,
    keystrokeMedianMs: median(keystroke),
    keystrokeMaxMs: max(keystroke),
    keystrokeRenderingMedianMs: median(keystrokeRendering),
    idleParseMedianMs: median(idleParse),
    reportMedianMs: median(report),
    reportMaxMs: max(report),
    reportRenderingMedianMs: median(reportRendering),
  };
}

const newPage = async (browser) => {
  // A generous load time: figures are taken on busy machines too.
  const page = await browser.newPage({ viewport: { width: 1100, height: 700 } });
  page.setDefaultTimeout(60_000);
  return page;
};

/** The app in browser mode, the cursor at the end of the first line; also the editor's size and zoom. */
async function measureApp(browser, server, name, text, preview = false) {
  writeFileSync(join(server.workspace, name), text);
  const page = await newPage(browser);
  await page.goto(server.url, { timeout: 60_000 });
  const content = await openEditor(page, server, name);
  await content.click();
  // The preview's switch is a stored setting: set it as this run wants it.
  const previewBox = page.locator(".preview-pane-box");
  if ((await previewBox.count()) > 0 !== preview) {
    await page.keyboard.press("Control+p");
    await (preview ? previewBox.waitFor() : previewBox.waitFor({ state: "detached" }));
  }
  await page.keyboard.press("Control+Home");
  await page.keyboard.press("End");
  const box = await page.locator(".cm-editor").boundingBox();
  const zoom = await page.locator(".cm-editor").evaluate((e) => parseFloat(getComputedStyle(e).fontSize));
  const result = await typeTraced(browser, page, name, text);
  await page.close();
  return {
    ...result,
    setup: preview ? "app with the preview" : "app",
    size: { width: box.width, height: box.height, zoom },
  };
}

/** CodeMirror alone in a blank page with `setup`'s extensions, at the app editor's size. */
async function measureBare(browser, script, setup, name, text, size) {
  const page = await newPage(browser);
  await page.setContent('<!doctype html><meta charset="utf-8"><body style="margin:0"></body>');
  await page.addScriptTag({ path: script });
  await page.evaluate((o) => globalThis.BareEditor.open(o), { text, setup, ...size });
  await page.locator(".cm-content").click();
  await page.keyboard.press("Control+Home");
  await page.keyboard.press("End");
  return {
    ...(await typeTraced(browser, page, name, text)),
    setup: setup === "app" ? "bare page, app set-up" : "bare CodeMirror",
  };
}

const server = await startServer();
const browser = await launchBrowser();
const bare = await bundlePage("tools/measure/bare_editor.ts", "BareEditor");
try {
  const results = [];
  const note = (result) => {
    results.push(result);
    if (!options.json) print(result, results);
  };
  for (const [name, text] of [
    ["short.md", documentOf(1000)],
    ["large.md", documentOf(options.size)],
  ]) {
    const app = await measureApp(browser, server, name, text);
    for (const setup of ["packages", "app"]) note(await measureBare(browser, bare.script, setup, name, text, app.size));
    note(app);
  }
  for (const [name, text] of [
    ["short-preview.md", documentOf(1000)],
    ["medium-preview.md", documentOf(options.previewSize)],
  ]) {
    note(await measureApp(browser, server, name, text, true));
  }
  if (options.json) console.log(JSON.stringify(results, null, 2));
} finally {
  bare.remove();
  await browser.close();
  await server.stop();
}

function print(r, results) {
  const f = (v) => v.toFixed(2);
  const anchor = results.find((a) => a.document === r.document && a.setup === "bare CodeMirror");
  const ratio = anchor ? ` (${f(r.keystrokeMedianMs / anchor.keystrokeMedianMs)}x bare CodeMirror)` : "";
  console.log(
    `${r.document}, ${r.setup} (${r.characters} characters, ${r.keys} keys): keystroke median ${f(r.keystrokeMedianMs)} ms${ratio} ` +
      `(rendering ${f(r.keystrokeRenderingMedianMs)}, max ${f(r.keystrokeMaxMs)}), idle parse median ${f(r.idleParseMedianMs)} ms, ` +
      `report median ${f(r.reportMedianMs)} ms (rendering ${f(r.reportRenderingMedianMs)}, max ${f(r.reportMaxMs)})`,
  );
}
