// The bridge over HTTP with a valid token: malformed requests get a JSON error that says what was wrong
// and run nothing; well-formed ones carry any text through intact.
import assert from "node:assert/strict";
import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "./runner.mjs";
import { bridgeCall, peakResidentMiB, rawRequest, sendChunked, startServer } from "./support.mjs";

let server;

before(async () => {
  server = await startServer();
});

after(() => server?.stop());

function post(body) {
  return rawRequest(server, { headers: { "X-Penvara-Token": server.token, "Content-Type": "application/json" }, body });
}

describe("bad input", () => {
  // Each case that names a real method aims it at a file or a program run, so "nothing ran" is checkable.
  const marker = (name) => join(server.workspace, name);
  const cases = [
    {
      name: "a body that is not JSON",
      body: () => '{"method": "system.System.WriteFile", "args": [',
      error: /not a JSON object/,
    },
    {
      name: "a JSON value that is not an object",
      body: () => '["system.System.GetVersion"]',
      error: /not a JSON object/,
    },
    { name: "no method", body: () => ({ args: [] }), error: /names no method/ },
    { name: "a method name that is not a text", body: () => ({ method: 7, args: [] }), error: /names no method/ },
    {
      name: "an unknown method",
      body: () => ({ method: "system.System.Nope", args: [] }),
      error: /unknown method: system\.System\.Nope/,
    },
    {
      name: "arguments that are not a list",
      body: () => ({ method: "system.System.FileExists", args: { path: "/" } }),
      error: /arguments are not a list/,
    },
    {
      name: "too few arguments",
      body: () => ({ method: "system.System.WriteFile", args: [marker("few")] }),
      error: /system\.System\.WriteFile takes 2 arguments, got 1/,
      absent: "few",
    },
    {
      name: "too many arguments",
      body: () => ({ method: "system.System.WriteFile", args: [marker("many"), "x", "y"] }),
      error: /system\.System\.WriteFile takes 2 arguments, got 3/,
      absent: "many",
    },
    {
      name: "a number where a text belongs",
      body: () => ({ method: "system.System.WriteFile", args: [marker("typed"), 42] }),
      error: /argument 2 of system\.System\.WriteFile must be a string/,
      absent: "typed",
    },
    {
      name: "a list holding a wrong element",
      body: () => ({ method: "system.System.ExecCommand", args: ["touch", [marker("element"), 5]] }),
      error: /argument 2 of system\.System\.ExecCommand must be/,
      absent: "element",
    },
  ];

  for (const c of cases) {
    test(`${c.name} gets a clear error`, async () => {
      const reply = await post(c.body());
      assert.equal(reply.status, 200);
      assert.match(reply.headers["content-type"], /^application\/json/);
      const doc = JSON.parse(reply.body);
      assert.deepEqual(Object.keys(doc), ["error"]);
      assert.match(doc.error, c.error);
      if (c.absent) assert.equal(existsSync(marker(c.absent)), false, "the method ran despite the error");
    });
  }

  test("the same method with correct arguments does run (the checks above can fail)", async () => {
    const reply = JSON.parse((await post({ method: "system.System.WriteFile", args: [marker("typed"), "ok"] })).body);
    assert.deepEqual(reply, { result: null });
    assert.equal(readFileSync(marker("typed"), "utf8"), "ok");
  });

  test("a list the caller leaves as null arrives as an empty list", async () => {
    const reply = JSON.parse((await post({ method: "system.System.ExecCommand", args: ["true", null] })).body);
    assert.deepEqual(reply, { result: "" });
  });
});

test("any text crosses the bridge intact both ways", async () => {
  // Quotes, backslashes, control characters, characters the JSON writer may escape, non-Latin and
  // astral characters, and a NUL byte in the middle.
  const text = 'a"b\\c\n\t\u0001 <&> \u2028\u2029 中文 ✓ 😀 \u0000 end';
  const path = join(server.workspace, "文件 with space.txt");
  assert.deepEqual(await bridgeCall(server, "system.System.WriteFile", [path, text]), { result: null });
  assert.equal(readFileSync(path, "utf8"), text);
  assert.deepEqual(await bridgeCall(server, "system.System.FileExists", [path]), { result: true });
});

// The library compressed every text reply on the fly with brotli at its slowest setting: the page's
// script took seconds to arrive and page loads timed out.
test("the page and call replies arrive uncompressed, whatever the browser accepts", async () => {
  const accepts = { "Accept-Encoding": "gzip, deflate, br" };
  const page = await rawRequest(server, { method: "GET", path: "/", headers: accepts });
  const script = /src="\.\/(assets\/[^"]+\.js)"/.exec(page.body)[1];
  const replies = [
    await rawRequest(server, { method: "GET", path: `/${script}`, headers: accepts }),
    await rawRequest(server, {
      headers: { ...accepts, "X-Penvara-Token": server.token, "Content-Type": "application/json" },
      body: { method: "filemanager.FileManager.GetWorkspace", args: [] },
    }),
  ];
  for (const reply of [page, ...replies]) {
    assert.equal(reply.status, 200);
    assert.equal(reply.headers["content-encoding"], undefined);
    assert.equal(Number(reply.headers["content-length"]), Buffer.byteLength(reply.body));
  }
});

test("a dialog call with no page ever opened fails at once instead of waiting", async () => {
  const reply = await bridgeCall(server, "system.System.SelectFolder", [], { timeoutMs: 5_000 });
  assert.match(reply.error, /no page is open/);
});

describe("requests past the limits", () => {
  const MiB = 1 << 20;

  // Without a length the library would read on until the connection ends, before it looks for a route.
  test("a body that gives no length is refused unread", { timeout: 60_000 }, async () => {
    const head = `POST / HTTP/1.1\r\nHost: 127.0.0.1:${server.port}\r\nContent-Type: application/json\r\n\r\n`;
    const { sent, received } = await sendChunked(server, head, 600 * MiB);
    assert.match(received, /^$|411/);
    assert.ok(sent < 64 * MiB, `the server read ${sent / MiB} MiB`);
    assert.deepEqual(await bridgeCall(server, "system.System.FileExists", [server.workspace]), { result: true });
  });

  test("a request nested 100,000 deep gets an error and the server lives on", async () => {
    const deep = "[".repeat(100_000) + "]".repeat(100_000);
    const reply = await post(`{"method":"system.System.FileExists","args":${deep}}`);
    assert.equal(reply.status, 200);
    assert.deepEqual(JSON.parse(reply.body), { error: "request nests deeper than 512 levels" });
    assert.deepEqual(await bridgeCall(server, "system.System.FileExists", [server.workspace]), { result: true });
  });

  // The body is read only up to the 128 MiB limit, however it is sent; the rest is never kept.
  const head = (path) =>
    `POST ${path} HTTP/1.1\r\nHost: 127.0.0.1:${server.port}\r\nX-Penvara-Token: ${server.token}\r\n` +
    "Content-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n";
  for (const { path, reply } of [
    { path: "/api/call", reply: /"error":"request too large"/ },
    { path: "/api/dialog", reply: /413[^]*request too large/ },
    // Refused before any of the body is read; closing with the body unread may cost the reply its way back.
    { path: "/api/elsewhere", reply: /^$|404/ },
  ]) {
    test(`a chunked body of 600 MiB to ${path} is refused at the limit`, { timeout: 60_000 }, async () => {
      const { sent, received } = await sendChunked(server, head(path), 600 * MiB);
      assert.match(received, reply);
      assert.ok(sent < 600 * MiB, `the server read all ${sent / MiB} MiB`);
      assert.ok(peakResidentMiB(server.child.pid) < 450, `${peakResidentMiB(server.child.pid)} MiB resident`);
      assert.deepEqual(await bridgeCall(server, "system.System.FileExists", [server.workspace]), { result: true });
    });
  }
});
