// Local clients that hold connections open (idle, sending their headers slowly, or waiting on long calls)
// must not keep the page's own requests waiting.
import assert from "node:assert/strict";
import { readFileSync, readdirSync } from "node:fs";
import net from "node:net";
import { after, before, test } from "./runner.mjs";
import { bridgeCall, startServer } from "./support.mjs";

let server;
const sockets = [];

before(async () => {
  server = await startServer();
});

after(async () => {
  for (const socket of sockets) socket.destroy();
  await server?.stop();
});

function open(send) {
  return new Promise((opened, failed) => {
    const socket = net.connect(server.port, "127.0.0.1", () => {
      if (send) socket.write(send);
      opened();
    });
    socket.on("error", failed);
    sockets.push(socket);
  });
}

function childCount(pid) {
  return readdirSync(`/proc/${pid}/task`)
    .map((task) => readFileSync(`/proc/${pid}/task/${task}/children`, "utf8").trim())
    .filter(Boolean)
    .join(" ")
    .split(" ")
    .filter(Boolean).length;
}

test(
  "200 idle, 70 slow-header connections and 64 long calls leave a normal call fast",
  { timeout: 60_000 },
  async (t) => {
    for (let i = 0; i < 200; i++) await open("");
    for (let i = 0; i < 70; i++) await open(`POST /api/call HTTP/1.1\r\nHost: 127.0.0.1:${server.port}\r\nX-Pen`);
    const long = Array.from({ length: 64 }, () =>
      bridgeCall(server, "system.System.ExecCommand", ["sleep", ["5"]], { timeoutMs: 30_000 }).catch(() => null),
    );
    const deadline = Date.now() + 10_000;
    while (childCount(server.child.pid) < 64 && Date.now() < deadline) await new Promise((r) => setTimeout(r, 50));

    const started = performance.now();
    const reply = await bridgeCall(server, "system.System.FileExists", [server.workspace], { timeoutMs: 20_000 });
    const took = performance.now() - started;
    assert.deepEqual(reply, { result: true });
    assert.ok(took < 2_000, `a normal call took ${Math.round(took)} ms`);
    t.diagnostic(`normal call with the crowd open: ${took.toFixed(1)} ms`);
    await Promise.all(long);
  },
);
