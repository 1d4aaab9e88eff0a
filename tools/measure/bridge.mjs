#!/usr/bin/env node
// Prints measured figures for both front doors; not a test, nothing is compared against a limit.
//   node tools/measure/bridge.mjs [--calls 2000] [--inflight 8] [--runs 5] [--json]
// - bridge round trips: bridge_bench.ts, bundled here and handed to the running page, makes N calls of
//   system.System.GetVersion, one at a time and K at a time, through the page's real transport;
// - start-up: from spawning the program to the backend's trace line of the page's first call;
// - memory: RSS (and PSS, which does not count shared pages twice) summed over the window's process tree,
//   sampled every 25 ms.
// Browser mode runs in Debian's Chromium; the window runs on a private Xvfb screen. Every run gets a
// temporary HOME, and everything started here is stopped before the script ends.
import { spawn } from "node:child_process";
import { existsSync, readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { performance } from "node:perf_hooks";
import { PENVARA, freePort, isolatedEnv, launchBrowser, tempDir } from "../../tests/e2e/support.mjs";
import { parseOptions } from "./options.mjs";
import { bundlePage } from "./page_bench.mjs";

const options = parseOptions({ calls: 2000, inflight: 8, runs: 5 });

const RESULT_TIMEOUT_MS = 180_000;
const START_TIMEOUT_MS = 30_000;
const sleep = (ms) => new Promise((done) => setTimeout(done, ms));
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const started = new Set(); // children to stop however the script ends

function launch(command, args, env, stdio = ["ignore", "pipe", "pipe"]) {
  const child = spawn(command, args, { env, stdio });
  started.add(child);
  child.once("exit", () => started.delete(child));
  return child;
}

async function stop(child, graceMs = 5_000) {
  if (child.exitCode !== null || child.signalCode !== null) return;
  const exited = new Promise((done) => child.once("exit", done));
  child.kill("SIGTERM");
  if ((await Promise.race([exited.then(() => true), sleep(graceMs).then(() => false)])) === false) {
    child.kill("SIGKILL");
    await exited;
  }
}

function stopAllNow() {
  for (const child of started) child.kill("SIGKILL");
}
process.on("exit", stopAllNow);
process.on("SIGINT", () => process.exit(130));
process.on("SIGTERM", () => process.exit(143));

/** Spawns the program and notes when stdout and stderr lines arrive, measured from the spawn. */
function startTimed(args, env) {
  const t0 = performance.now();
  const child = launch(PENVARA, args, env);
  const run = { child, t0, lines: [], stderr: "" };
  const waiters = [];
  const onLine = (line) => {
    run.lines.push({ at: performance.now() - t0, line });
    for (const w of [...waiters])
      if (w.pattern.test(line)) (waiters.splice(waiters.indexOf(w), 1), w.done({ at: performance.now() - t0, line }));
  };
  for (const stream of [child.stdout, child.stderr]) {
    let rest = "";
    stream.setEncoding("utf8").on("data", (text) => {
      if (stream === child.stderr) run.stderr += text;
      const parts = (rest + text).split("\n");
      rest = parts.pop();
      parts.forEach(onLine);
    });
  }
  /** Resolves with { at, line } for the first line matching, or rejects after timeoutMs. */
  run.waitFor = (pattern, timeoutMs = START_TIMEOUT_MS) => {
    const seen = run.lines.find((l) => pattern.test(l.line));
    if (seen) return Promise.resolve(seen);
    return new Promise((done, fail) => {
      const w = { pattern, done };
      waiters.push(w);
      setTimeout(() => {
        if (waiters.includes(w)) fail(new Error(`no line matching ${pattern} within ${timeoutMs} ms\n${run.stderr}`));
      }, timeoutMs);
    });
  };
  return run;
}

const FIRST_CALL = /^penvara: call \S+ \d+ us$/;

async function waitForFile(path, timeoutMs = RESULT_TIMEOUT_MS) {
  const deadline = Date.now() + timeoutMs;
  while (!existsSync(path)) {
    if (Date.now() > deadline) throw new Error(`no result at ${path} within ${timeoutMs} ms`);
    await sleep(50);
  }
  const result = JSON.parse(readFileSync(path, "utf8"));
  if (result.error) throw new Error(`the page's bench failed: ${result.error}`);
  return result;
}

/** The round-trip measurement as one script that defines BridgeBench, for the page to run. */
async function benchScript() {
  const bundle = await bundlePage("tools/measure/bridge_bench.ts", "BridgeBench");
  try {
    return readFileSync(bundle.script, "utf8");
  } finally {
    bundle.remove();
  }
}
const BENCH = await benchScript();

// ---------- process tree memory ----------

function descendants(pid) {
  const found = [];
  const visit = (p) => {
    let tasks = [];
    try {
      tasks = readdirSync(`/proc/${p}/task`);
    } catch {
      return;
    }
    for (const task of tasks) {
      let children = "";
      try {
        children = readFileSync(`/proc/${p}/task/${task}/children`, "utf8");
      } catch {}
      for (const c of children.split(/\s+/).filter(Boolean)) {
        found.push(Number(c));
        visit(Number(c));
      }
    }
  };
  visit(pid);
  return found;
}

function memoryOf(pid) {
  let rss = 0;
  let pss = 0;
  try {
    rss = Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, "utf8"))?.[1] ?? 0);
    pss = Number(/^Pss:\s+(\d+)/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, "utf8"))?.[1] ?? 0);
  } catch {}
  return { rss, pss };
}

/** Samples the tree's summed RSS and PSS (kB) until stopped; keeps the peaks and the process names seen. */
function sampleTree(rootPid, everyMs = 25) {
  const peak = { rss: 0, pss: 0, processes: 0 };
  const names = new Set();
  const timer = setInterval(() => {
    const pids = [rootPid, ...descendants(rootPid)];
    let rss = 0;
    let pss = 0;
    for (const pid of pids) {
      const m = memoryOf(pid);
      rss += m.rss;
      pss += m.pss;
      try {
        names.add(readFileSync(`/proc/${pid}/comm`, "utf8").trim());
      } catch {}
    }
    peak.rss = Math.max(peak.rss, rss);
    peak.pss = Math.max(peak.pss, pss);
    peak.processes = Math.max(peak.processes, pids.length);
    peak.last = { rss, pss };
  }, everyMs);
  return {
    stop() {
      clearInterval(timer);
      return { ...peak, names: [...names] };
    },
  };
}

// ---------- browser mode ----------

async function measureBrowser() {
  const browser = await launchBrowser();
  const out = { startup: [], bench: [] };
  for (let r = 0; r < options.runs + 1; r++) {
    const home = tempDir("measure-home");
    const run = startTimed(["--serve", "--port", String(await freePort())], isolatedEnv(home, { PENVARA_TRACE: "1" }));
    const page = await browser.newPage();
    try {
      const addr = await run.waitFor(/^Penvara is serving at /);
      const url = addr.line.replace(/^Penvara is serving at /, "");
      const navigation = page.goto(url);
      const call = await run.waitFor(FIRST_CALL);
      await navigation;
      // The first run pays for loading the program from disk; it is left out of the figures.
      if (r > 0) out.startup.push({ address: addr.at, firstCall: call.at });
    } finally {
      await page.close();
      await stop(run.child);
      rmSync(home, { recursive: true, force: true });
    }
  }
  // Round trips without the trace, which would add a write to standard error per call.
  const home = tempDir("measure-home");
  const run = startTimed(["--serve", "--port", String(await freePort())], isolatedEnv(home));
  try {
    const url = (await run.waitFor(/^Penvara is serving at /)).line.replace(/^Penvara is serving at /, "");
    for (const inflight of [1, options.inflight]) {
      const file = join(home, `bench-${inflight}.json`);
      const page = await browser.newPage();
      await page.addInitScript({ content: BENCH });
      await page.goto(url);
      await page.evaluate(([c, k, f]) => globalThis.BridgeBench.runToFile(c, k, f), [options.calls, inflight, file]);
      out.bench.push(await waitForFile(file));
      await page.close();
    }
  } finally {
    await stop(run.child);
    rmSync(home, { recursive: true, force: true });
  }
  await browser.close();
  return out;
}

// ---------- window ----------

async function startXvfb() {
  const xvfb = launch("Xvfb", ["-displayfd", "3", "-screen", "0", "1280x800x24", "-nolisten", "tcp"], process.env, [
    "ignore",
    "ignore",
    "ignore",
    "pipe",
  ]);
  const display = await new Promise((done, fail) => {
    let text = "";
    const timer = setTimeout(() => fail(new Error("Xvfb did not start")), 10_000);
    xvfb.stdio[3].setEncoding("utf8").on("data", (d) => {
      text += d;
      if (text.includes("\n")) (clearTimeout(timer), done(text.trim()));
    });
    xvfb.once("exit", () => fail(new Error("Xvfb ended at start")));
  });
  return { xvfb, display: `:${display}` };
}

async function measureWindow() {
  const { xvfb, display } = await startXvfb();
  const out = { startup: [], bench: [], memory: {} };
  try {
    for (let r = 0; r < options.runs + 1; r++) {
      const home = tempDir("measure-home");
      const run = startTimed([], isolatedEnv(home, { DISPLAY: display, PENVARA_TRACE: "1" }));
      const memory = sampleTree(run.child.pid);
      try {
        const call = await run.waitFor(FIRST_CALL);
        if (r > 0) out.startup.push({ firstCall: call.at });
        if (r === options.runs) {
          // Let the page settle, then note what the idle window holds.
          await sleep(3_000);
          out.memory.idle = memory.stop();
        }
      } finally {
        memory.stop();
        await stop(run.child);
        rmSync(home, { recursive: true, force: true });
      }
    }
    for (const inflight of [1, options.inflight]) {
      const home = tempDir("measure-home");
      const file = join(home, `bench-${inflight}.json`);
      const script = join(home, "bench.js");
      writeFileSync(
        script,
        `${BENCH}\nBridgeBench.runToFile(${options.calls}, ${inflight}, ${JSON.stringify(file)});\n`,
      );
      const run = startTimed([], isolatedEnv(home, { DISPLAY: display, PENVARA_PAGE_SCRIPT: script }));
      const memory = sampleTree(run.child.pid);
      try {
        out.bench.push(await waitForFile(file));
      } finally {
        out.memory[`bench${inflight}`] = memory.stop();
        await stop(run.child);
        rmSync(home, { recursive: true, force: true });
      }
    }
  } finally {
    await stop(xvfb);
  }
  return out;
}

// ---------- report ----------

const ms = (v) => `${v.toFixed(v < 10 ? 3 : 1)} ms`;
const mb = (kb) => `${(kb / 1024).toFixed(1)} MiB`;

function printBench(label, results) {
  for (const b of results) {
    console.log(
      `  ${label}, ${b.inflight === 1 ? "sequential" : `${b.inflight} in flight`}: ${b.calls} calls in ${ms(b.totalMs)} = ` +
        `${Math.round(b.perSecond)} calls/s; latency median ${ms(b.medianMs)}, mean ${ms(b.meanMs)}, ` +
        `p95 ${ms(b.p95Ms)}, max ${ms(b.maxMs)} (page clock step ${ms(b.clockStepMs)})`,
    );
  }
}

const report = {};
report.browser = await measureBrowser();
report.window = await measureWindow();

if (options.json) {
  console.log(JSON.stringify(report, null, 2));
} else {
  const b = report.browser;
  const w = report.window;
  console.log(`Bridge round trips (system.System.GetVersion from inside the page)`);
  printBench("browser mode (Chromium)", b.bench);
  printBench("window (WebKitGTK)", w.bench);
  console.log(`Start-up, median of ${options.runs} runs (fresh HOME each; one unmeasured run first)`);
  console.log(
    `  browser mode: address line after ${ms(median(b.startup.map((s) => s.address)))}, ` +
      `first page call after ${ms(median(b.startup.map((s) => s.firstCall)))} (Chromium already running)`,
  );
  console.log(
    `  window: first page call after ${ms(median(w.startup.map((s) => s.firstCall)))} ` +
      `(runs: ${w.startup.map((s) => Math.round(s.firstCall)).join(", ")} ms)`,
  );
  console.log(`Window process tree memory (sum over ${w.memory.idle.names.join(", ")})`);
  console.log(
    `  idle after start: RSS ${mb(w.memory.idle.last.rss)}, PSS ${mb(w.memory.idle.last.pss)}; peak RSS ${mb(w.memory.idle.rss)}`,
  );
  for (const inflight of [1, options.inflight]) {
    const m = w.memory[`bench${inflight}`];
    console.log(
      `  peak during the ${inflight === 1 ? "sequential" : `${inflight}-in-flight`} run: RSS ${mb(m.rss)}, PSS ${mb(m.pss)} (${m.processes} processes)`,
    );
  }
}
