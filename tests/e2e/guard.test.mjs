// Browser mode's guard: a request without this run's token, or one another site could have made (a
// foreign Host after DNS rebinding, a foreign Origin), is refused with 403 and runs nothing. Every request
// here tries to write a file, so "nothing ran" is a file that does not exist.
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "./runner.mjs";
import { rawRequest, startServer } from "./support.mjs";

let server;

before(async () => {
  server = await startServer();
});

after(() => server?.stop());

let written = 0;
async function attemptWrite(headers, { path = "/api/call" } = {}) {
  const target = join(server.workspace, `attempt-${++written}`);
  const reply = await rawRequest(server, {
    path,
    headers: { "Content-Type": "application/json", ...headers },
    body: { method: "system.System.WriteFile", args: [target, "written"] },
  });
  return { ...reply, wrote: existsSync(target) };
}

describe("refused with 403, nothing run", () => {
  const port = () => server.port;
  const token = () => server.token;
  const cases = [
    ["no token", () => ({})],
    ["an empty token", () => ({ "X-Penvara-Token": "" })],
    [
      "a wrong token of the right length",
      () => ({ "X-Penvara-Token": token().replace(/^./, (c) => (c === "a" ? "b" : "a")) }),
    ],
    ["the token cut short", () => ({ "X-Penvara-Token": token().slice(0, -1) })],
    ["the token with more after it", () => ({ "X-Penvara-Token": `${token()}0` })],
    ["the token in capitals", () => ({ "X-Penvara-Token": token().toUpperCase() })],
    ["a foreign Host", () => ({ "X-Penvara-Token": token(), Host: "attacker.example" })],
    ["a foreign Host on this port", () => ({ "X-Penvara-Token": token(), Host: `attacker.example:${port()}` })],
    ["the loopback Host on another port", () => ({ "X-Penvara-Token": token(), Host: `127.0.0.1:${port() + 1}` })],
    ["a Host without the port", () => ({ "X-Penvara-Token": token(), Host: "127.0.0.1" })],
    ["no Host at all", () => ({ "X-Penvara-Token": token(), Host: undefined })],
    ["a foreign Origin", () => ({ "X-Penvara-Token": token(), Origin: "http://attacker.example" })],
    [
      "a look-alike Origin",
      () => ({ "X-Penvara-Token": token(), Origin: `http://127.0.0.1:${port()}.attacker.example` }),
    ],
    [
      "the loopback Origin on another port",
      () => ({ "X-Penvara-Token": token(), Origin: `http://127.0.0.1:${port() + 1}` }),
    ],
    ["an https Origin", () => ({ "X-Penvara-Token": token(), Origin: `https://127.0.0.1:${port()}` })],
    ['the opaque Origin "null"', () => ({ "X-Penvara-Token": token(), Origin: "null" })],
  ];

  for (const [name, headers] of cases) {
    test(name, async () => {
      const reply = await attemptWrite(headers());
      assert.equal(reply.status, 403);
      assert.equal(reply.wrote, false, "the refused call ran");
    });
  }

  test("the event stream without the token, or to a foreign Host", async () => {
    for (const [path, headers] of [
      ["/api/events", {}],
      ["/api/events?token=0", {}],
      [`/api/events?token=${server.token}`, { Host: "attacker.example" }],
    ]) {
      const reply = await rawRequest(server, { method: "GET", path, headers, timeoutMs: 5_000 });
      assert.equal(reply.status, 403, `${path} ${JSON.stringify(headers)}`);
    }
  });

  test("answering a dialog without the token", async () => {
    const reply = await rawRequest(server, { path: "/api/dialog", body: { id: 0, value: "/x" } });
    assert.equal(reply.status, 403);
  });

  test("the page itself to a foreign Host, so a rebinding site cannot read it", async () => {
    const reply = await rawRequest(server, { method: "GET", path: "/", headers: { Host: "attacker.example" } });
    assert.equal(reply.status, 403);
    assert.doesNotMatch(reply.body, /<html/i);
  });
});

describe("accepted", () => {
  const cases = [
    ["the token and the numeric Host, no Origin", () => ({ "X-Penvara-Token": server.token })],
    [
      "the localhost Host and Origin",
      () => ({
        "X-Penvara-Token": server.token,
        Host: `localhost:${server.port}`,
        Origin: `http://localhost:${server.port}`,
      }),
    ],
    ["the numeric Origin", () => ({ "X-Penvara-Token": server.token, Origin: server.origin })],
  ];
  for (const [name, headers] of cases) {
    test(name, async () => {
      const reply = await attemptWrite(headers());
      assert.equal(reply.status, 200, reply.body);
      assert.deepEqual(JSON.parse(reply.body), { result: null });
      assert.equal(reply.wrote, true);
    });
  }
});
