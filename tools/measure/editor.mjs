#!/usr/bin/env node
// Prints what typing costs in the editor; not a test, nothing is compared against a limit.
//   node tools/measure/editor.mjs [--keys 20] [--size 1000000] [--json]
// Figures are CPU time of the page's main thread. In Debian's Chromium against browser mode, a Markdown document of about --size characters (headings,
// emphasis, mathematics, lists) and a short one are opened; keys are typed half a second apart while the
// browser records a performance trace. From the trace's tasks on the page's main thread:
// - keystroke: all work from the key's dispatch until the next 250 ms (handling, the editor's update,
//   layout and paint), apart from idle-time callbacks;
// - idle parse: the idle-time callbacks in that window (the editor's background parsing, which yields to
//   input and is bounded in how far ahead of the view it parses);
// - report: the work of the timer task that hands the text to the tab 300 ms after the key, with the
//   store updates and redrawing it causes.
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { launchBrowser, startServer } from '../../tests/e2e/support.mjs';
import { openEditor } from '../../tests/e2e/editor_page.mjs';
import { parseOptions } from './options.mjs';

const options = parseOptions({ keys: 20, size: 1_000_000 });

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
  return lines.join('\n');
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)] ?? NaN;
const max = (values) => Math.max(...values);

/** Main-thread tasks of the page's renderer and the times keys were dispatched, from a trace. */
function parseTrace(buffer) {
  const events = JSON.parse(buffer.toString('utf8')).traceEvents;
  const mainThreads = new Set(
    events.filter((e) => e.name === 'thread_name' && e.args?.name === 'CrRendererMain').map((e) => `${e.pid}:${e.tid}`),
  );
  const keyTimes = events
    .filter((e) => e.name === 'EventDispatch' && e.args?.data?.type === 'keydown')
    .map((e) => e.ts)
    .sort((a, b) => a - b);
  const keyPid = events.find((e) => e.name === 'EventDispatch' && e.args?.data?.type === 'keydown')?.pid;
  const tasks = events.filter(
    (e) => e.name === 'RunTask' && e.ph === 'X' && e.pid === keyPid && mainThreads.has(`${e.pid}:${e.tid}`),
  );
  const idle = events.filter((e) => e.name === 'FireIdleCallback' && e.ph === 'X' && e.pid === keyPid);
  return { keyTimes, tasks, idle };
}

// Thread (CPU) time of the tasks that start in the window: on a busy machine wall time also counts the
// time the page's thread waited for a processor.
const busyUs = (tasks, from, to) => tasks.filter((t) => t.ts >= from && t.ts < to).reduce((sum, t) => sum + (t.tdur ?? t.dur), 0);

async function measure(browser, server, name, text) {
  writeFileSync(join(server.workspace, name), text);
  // A generous load time: figures are taken on busy machines too.
  const page = await browser.newPage({ viewport: { width: 1100, height: 700 } });
  page.setDefaultTimeout(60_000);
  await page.goto(server.url, { timeout: 60_000 });
  const content = await openEditor(page, server, name);
  await content.click();
  await page.keyboard.press('Control+Home');
  await page.keyboard.press('End');
  await page.waitForTimeout(1000);
  await browser.startTracing(page, { categories: ['devtools.timeline', 'disabled-by-default-devtools.timeline'] });
  for (let i = 0; i < options.keys; i++) {
    await page.keyboard.type(String.fromCharCode(97 + (i % 26)));
    await page.waitForTimeout(KEY_GAP_MS);
  }
  const { keyTimes, tasks, idle } = parseTrace(await browser.stopTracing());
  await page.close();
  const idleParse = keyTimes.map((t) => busyUs(idle, t - 1000, t + KEYSTROKE_WINDOW_US) / 1000);
  const keystroke = keyTimes.map((t, i) => busyUs(tasks, t - 1000, t + KEYSTROKE_WINDOW_US) / 1000 - idleParse[i]);
  const report = keyTimes.map((t) => busyUs(tasks, t + REPORT_WINDOW_US[0], t + REPORT_WINDOW_US[1]) / 1000);
  return {
    document: name,
    characters: text.length,
    keys: keyTimes.length,
    keystrokeMedianMs: median(keystroke),
    keystrokeMaxMs: max(keystroke),
    idleParseMedianMs: median(idleParse),
    reportMedianMs: median(report),
    reportMaxMs: max(report),
  };
}

const server = await startServer();
const browser = await launchBrowser();
try {
  const results = [
    await measure(browser, server, 'short.md', documentOf(1000)),
    await measure(browser, server, 'large.md', documentOf(options.size)),
  ];
  if (options.json) console.log(JSON.stringify(results, null, 2));
  else {
    for (const r of results) {
      console.log(
        `${r.document} (${r.characters} characters, ${r.keys} keys): keystroke median ${r.keystrokeMedianMs.toFixed(2)} ms ` +
          `(max ${r.keystrokeMaxMs.toFixed(2)}), idle parse median ${r.idleParseMedianMs.toFixed(2)} ms, report median ${r.reportMedianMs.toFixed(2)} ms (max ${r.reportMaxMs.toFixed(2)})`,
      );
    }
  }
} finally {
  await browser.close();
  await server.stop();
}
