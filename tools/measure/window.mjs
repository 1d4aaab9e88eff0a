#!/usr/bin/env node
// Prints how quickly the window shows its tree and last document, and what it costs while idle; not a
// test, nothing is compared against a limit.
//   node tools/measure/window.mjs [--runs 3] [--idle 10] [--json]
// On a private Xvfb screen with a temporary HOME, the window is started on a document in the last run's
// workspace of 200 files. Times are from the window's mapping (the X server's MapNotify, seen by xev): the page's
// first listing call (from PENVARA_TRACE) and the moment the page has drawn the tree and the document's
// text (from the controls it reports under the test-only switch; up to 50 ms late, as it reports in
// batches). Then the editor is clicked and the CPU time of the program's process tree and of the X server
// is taken over the first --idle seconds and the --idle seconds after, as a share of one core.
import { spawn, execFileSync } from "node:child_process";
import { closeSync, mkdirSync, openSync, readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { PENVARA, isolatedEnv, tempDir } from "../../tests/e2e/support.mjs";
import { parseOptions } from "./options.mjs";

const options = parseOptions({ runs: 3, idle: 10 });
const LIMIT_MS = 120_000;
// A program without the switch writes no controls: its listing call is the last sign taken.
const NO_SWITCH_GRACE_MS = 5_000;
const POLL_MS = 10;
const TICKS_PER_S = 100;

const pause = (ms) => new Promise((r) => setTimeout(r, ms));

/** Polls `probe` until it returns a value; null after the limit. */
async function poll(probe, limitMs = LIMIT_MS) {
  const deadline = Date.now() + limitMs;
  while (Date.now() < deadline) {
    const value = probe();
    if (value) return value;
    await pause(POLL_MS);
  }
  return null;
}

async function startXvfb(work) {
  const file = join(work, "display");
  const fd = openSync(file, "w");
  // The file is the X server's descriptor 3, where it writes its display number once it is ready.
  const xvfb = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", "1280x800x24", "-nolisten", "tcp"], {
    stdio: ["ignore", "ignore", "ignore", fd],
  });
  closeSync(fd);
  const display = await poll(() => readFileSync(file, "utf8").trim());
  return { xvfb, display: `:${display}` };
}

const ticksOf = (pid) => {
  try {
    const fields = readFileSync(`/proc/${pid}/stat`, "utf8")
      .replace(/^.*\) /, "")
      .split(" ");
    return Number(fields[11]) + Number(fields[12]);
  } catch {
    return 0;
  }
};

/** The process and all its descendants alive now. */
function family(root) {
  const children = new Map();
  for (const name of readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const ppid = Number(
        readFileSync(`/proc/${name}/stat`, "utf8")
          .replace(/^.*\) /, "")
          .split(" ")[1],
      );
      children.set(ppid, [...(children.get(ppid) ?? []), Number(name)]);
    } catch {
      // ended meanwhile
    }
  }
  const all = [root];
  for (let i = 0; i < all.length; i++) all.push(...(children.get(all[i]) ?? []));
  return all;
}

/** Share of one core the processes used over `seconds`. */
async function cpuShare(pids, seconds) {
  const before = pids().reduce((sum, pid) => sum + ticksOf(pid), 0);
  await pause(seconds * 1000);
  const after = pids().reduce((sum, pid) => sum + ticksOf(pid), 0);
  return (after - before) / TICKS_PER_S / seconds;
}

function readRects(file) {
  try {
    return JSON.parse(readFileSync(file, "utf8"));
  } catch {
    return null;
  }
}

async function run() {
  const work = tempDir("window-measure");
  const workspace = join(work, "notes");
  // The workspace is the one of the last run, and the document is the one the program is started with.
  mkdirSync(join(work, "home/.tolvex"), { recursive: true });
  writeFileSync(join(work, "home/.tolvex/penvara.json"), JSON.stringify({ lastWorkspace: workspace }));
  for (let i = 0; i < 10; i++) {
    mkdirSync(join(workspace, `part-${i}`), { recursive: true });
    for (let j = 0; j < 20; j++) writeFileSync(join(workspace, `part-${i}`, `note-${j}.md`), `# Note ${j}\n`);
  }
  const doc = join(workspace, "last.md");
  writeFileSync(doc, "# The last document\n\nSome text.\n");
  const rects = join(work, "rects.json");
  const { xvfb, display } = await startXvfb(work);
  const env = { DISPLAY: display, PENVARA_TRACE: "1", PENVARA_PAGE_FRAGMENT: `test-rects=${rects}` };
  let app;
  const xev = spawn("xev", ["-root", "-event", "substructure"], { env: { ...process.env, DISPLAY: display } });
  try {
    let mapped = null;
    let listed = null;
    xev.stdout.on("data", (chunk) => {
      if (mapped === null && /MapNotify event[\s\S]*override NO/.test(String(chunk))) mapped = performance.now();
    });
    app = spawn(PENVARA, [doc], { env: isolatedEnv(join(work, "home"), env), stdio: ["ignore", "ignore", "pipe"] });
    const spawned = performance.now();
    app.stderr.on("data", (chunk) => {
      if (listed === null && /call filemanager\.FileManager\.ListDir /.test(String(chunk))) listed = performance.now();
    });
    const shown = await poll(() => {
      const r = readRects(rects);
      const tree = r?.controls.some((c) => c.role === "treeitem");
      const text = r?.controls.some((c) => c.role === "textbox" && c.name.startsWith("# The last document"));
      if (tree && text) return { at: performance.now(), rects: r };
      return !r && listed !== null && performance.now() - listed > NO_SWITCH_GRACE_MS ? { at: null } : null;
    });
    await poll(() => mapped);
    const figures = {
      spawnToMapMs: mapped - spawned,
      mapToListingCallMs: listed === null ? null : listed - mapped,
      mapToTreeAndDocumentMs: shown?.at ? shown.at - mapped : null,
    };
    // A program without the switch is clicked where its editor usually is.
    const box = shown?.rects?.controls.find((c) => c.role === "textbox") ?? { x: 780, y: 380 };
    execFileSync("xdotool", ["mousemove", String(box.x + 20), String(box.y + 20), "click", "1"], {
      env: { ...process.env, DISPLAY: display },
    });
    const program = () => family(app.pid);
    const server = () => [xvfb.pid];
    const [focusedProgram, focusedServer] = await Promise.all([
      cpuShare(program, options.idle),
      cpuShare(server, options.idle),
    ]);
    const [laterProgram, laterServer] = await Promise.all([
      cpuShare(program, options.idle),
      cpuShare(server, options.idle),
    ]);
    return { ...figures, focusedProgram, focusedServer, laterProgram, laterServer };
  } finally {
    app?.kill("SIGKILL");
    xev.kill("SIGTERM");
    xvfb.kill("SIGTERM");
    rmSync(work, { recursive: true, force: true });
  }
}

const results = [];
for (let i = 0; i < options.runs; i++) results.push(await run());
if (options.json) console.log(JSON.stringify(results, null, 2));
else {
  const ms = (v) => (v === null ? "not seen" : `${Math.round(v)} ms`);
  const pct = (v) => `${(v * 100).toFixed(1)} %`;
  for (const r of results) {
    console.log(
      `spawn to mapping ${ms(r.spawnToMapMs)}; after mapping: listing call ${ms(r.mapToListingCallMs)}, ` +
        `tree and document drawn ${ms(r.mapToTreeAndDocumentMs)}; focused editor, first ${options.idle} s: ` +
        `program ${pct(r.focusedProgram)}, X server ${pct(r.focusedServer)}; next ${options.idle} s: program ${pct(r.laterProgram)}, X server ${pct(r.laterServer)}`,
    );
  }
}
