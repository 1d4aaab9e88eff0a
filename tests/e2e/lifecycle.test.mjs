// Starting and stopping browser mode: Ctrl+C and TERM end it the orderly way (exit status 0, port
// released), and a port already in use is an error, not a second server sharing it.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import net from "node:net";
import { test } from "./runner.mjs";
import { writeFileSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { PENVARA, bridgeCall, isolatedEnv, startServer } from "./support.mjs";
import { until } from "./editor_page.mjs";

function exitOf(child, timeoutMs) {
  return new Promise((done) => {
    const timer = setTimeout(() => done(null), timeoutMs);
    child.once("exit", (code, signal) => {
      clearTimeout(timer);
      done({ code, signal });
    });
  });
}

function portAcceptsConnections(port) {
  return new Promise((done) => {
    const socket = net.connect(port, "127.0.0.1");
    socket.once("connect", () => (socket.destroy(), done(true)));
    socket.once("error", () => done(false));
  });
}

for (const signal of ["SIGTERM", "SIGINT"]) {
  test(`${signal} ends the server with status 0 and frees its port`, { timeout: 30_000 }, async () => {
    const server = await startServer();
    assert.deepEqual(await bridgeCall(server, "system.System.GetVersion", []), { result: "0.2.0" });
    const exited = exitOf(server.child, 5_000);
    server.child.kill(signal);
    const outcome = await exited;
    await server.stop(); // kills it if it lingered, and removes its folders
    assert.deepEqual(outcome, { code: 0, signal: null }, `stderr: ${server.stderr}`);
    assert.equal(await portAcceptsConnections(server.port), false);
  });
}

/** CPU time the process has used so far, in clock ticks (user and system). */
function cpuTicks(pid) {
  const fields = readFileSync(`/proc/${pid}/stat`, "utf8").split(") ")[1].split(" ");
  return Number(fields[11]) + Number(fields[12]);
}

// A call that does not come back (here a search whose expression makes every line slow) must not hold
// the program's end: TERM ends it while the call still works.
test("TERM ends the server while a call is still working", { timeout: 60_000 }, async () => {
  const server = await startServer({
    prepare: (workspace) => writeFileSync(join(workspace, "long.md"), `${"a ".repeat(100_000)}\n`.repeat(4)),
  });
  const idle = cpuTicks(server.child.pid);
  const options = { caseSensitive: false, wholeWord: false, regex: true, limit: 10, searchId: "s" };
  let settled = false;
  bridgeCall(server, "filemanager.FileManager.SearchText", ["(?:a[ a]*c)?", options], {
    timeoutMs: 60_000,
  })
    .catch((error) => error)
    .finally(() => (settled = true));
  // The search is under way once the program has spent a second of work on it (ticks are 1/100 s).
  await until(() => settled || cpuTicks(server.child.pid) - idle > 100, 30_000);
  assert.ok(!settled, "the search ended before the program was asked to; the test needs a slower one");
  const exited = exitOf(server.child, 10_000);
  server.child.kill("SIGTERM");
  const outcome = await exited;
  await server.stop();
  assert.deepEqual(outcome, { code: 0, signal: null }, `stderr: ${server.stderr}`);
});

test("a second server on a port in use fails and leaves the first alone", { timeout: 30_000 }, async () => {
  const first = await startServer();
  try {
    const second = spawn(PENVARA, ["--serve", "--port", String(first.port)], {
      env: isolatedEnv(first.home),
      stdio: ["ignore", "pipe", "pipe"],
    });
    let output = "";
    second.stdout.on("data", (d) => (output += d));
    second.stderr.on("data", (d) => (output += d));
    const outcome = await exitOf(second, 5_000);
    if (!outcome) {
      second.kill("SIGKILL");
      await exitOf(second, 5_000);
    }
    assert.ok(outcome, `the second server kept running on the same port; it said: ${output.trim()}`);
    assert.notEqual(outcome.code, 0, "a failed start must not report success");
    assert.match(output, /address already in use/);
    assert.doesNotMatch(output, /Penvara is serving at/);
    assert.deepEqual(await bridgeCall(first, "system.System.GetVersion", []), { result: "0.2.0" });
  } finally {
    await first.stop();
  }
});
