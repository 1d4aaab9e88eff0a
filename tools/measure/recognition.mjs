#!/usr/bin/env node
// Prints measured figures for formula recognition; not a test, nothing is compared against a limit.
//   node tools/measure/recognition.mjs [--runs 5] [--warm 3] [--json]
// - service start as the page asks for it (python.PythonManager.StartP2T through the bridge of
//   `penvara --serve`): the first time (venv, pip from the stand-in's local index, server start) and
//   warm (environment present), each until the call returns "Running";
// - one recognition request for a 1 MB screenshot: through the bridge and the backend's proxy (a data
//   URL, as the page sends it) against `curl -F` straight to the same stand-in server.
import { spawn, spawnSync } from "node:child_process";
import { randomBytes } from "node:crypto";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { createInterface } from "node:readline";
import { performance } from "node:perf_hooks";
import { deflateSync } from "node:zlib";
import { ROOT, bridgeCall, startServer, stopServer, tempDir } from "../../tests/e2e/support.mjs";
import { pngChunk } from "../../tests/e2e/workspace_page.mjs";
import { parseOptions } from "./options.mjs";

const options = parseOptions({ runs: 5, warm: 3 });
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

/** A PNG of about `bytes` bytes: one pixel plus an ancillary chunk of noise (screenshots barely compress). */
function screenshotPng(bytes) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(1, 0);
  header.writeUInt32BE(1, 4);
  header[8] = 8;
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    pngChunk("IHDR", header),
    pngChunk("IDAT", deflateSync(Buffer.from([0, 0]))),
    pngChunk("zzPd", randomBytes(bytes - 80)),
    pngChunk("IEND", Buffer.alloc(0)),
  ]);
}

function startIndex() {
  const child = spawn("python3", [join(ROOT, "tests/python/standin/package_index.py"), tempDir("p2t-index")], {
    stdio: ["ignore", "pipe", "inherit"],
  });
  return new Promise((resolve) =>
    createInterface({ input: child.stdout }).once("line", (url) => resolve({ url, child })),
  );
}

async function timedStart(server) {
  const began = performance.now();
  const reply = await bridgeCall(server, "python.PythonManager.StartP2T", ["3.13.7", 8503], { timeoutMs: 600_000 });
  if (reply.error) throw new Error(reply.error);
  return { ms: performance.now() - began, port: reply.result.port };
}

const index = await startIndex();
const server = await startServer({
  env: { PENVARA_PACKAGE_INDEX: index.url, PIP_DISABLE_PIP_VERSION_CHECK: "1", PIP_NO_INPUT: "1" },
});
const results = {};
try {
  const first = await timedStart(server);
  results.firstStartMs = Math.round(first.ms);
  const warm = [];
  let port = first.port;
  for (let i = 0; i < options.warm; i++) {
    await bridgeCall(server, "python.PythonManager.StopP2T", []);
    const started = await timedStart(server);
    warm.push(started.ms);
    port = started.port;
  }
  results.warmStartMedianMs = Math.round(median(warm));

  const png = screenshotPng(1024 * 1024);
  const file = join(tempDir("p2t-shot"), "shot.png");
  writeFileSync(file, png);
  const dataUrl = `data:image/png;base64,${png.toString("base64")}`;
  const proxied = [];
  const direct = [];
  for (let i = 0; i < options.runs; i++) {
    let began = performance.now();
    const reply = await bridgeCall(server, "python.PythonManager.ProxyP2TRequest", [dataUrl], { timeoutMs: 60_000 });
    proxied.push(performance.now() - began);
    if (JSON.parse(reply.result).received.image_size !== png.length) throw new Error("proxy sent other bytes");
    began = performance.now();
    const curl = spawnSync("curl", [
      "-s",
      "-H",
      "Expect:",
      "-F",
      `image=@${file};filename=upload.png;type=application/octet-stream`,
      "-F",
      "file_type=text_formula",
      "-F",
      "resized_shape=768",
      "-F",
      "embed_sep= $,$ ",
      "-F",
      "isolated_sep=$$,$$",
      `http://127.0.0.1:${port}/pix2text`,
    ]);
    direct.push(performance.now() - began);
    if (JSON.parse(curl.stdout).received.image_size !== png.length) throw new Error("curl sent other bytes");
  }
  results.screenshotBytes = png.length;
  results.proxyMedianMs = Math.round(median(proxied) * 10) / 10;
  results.curlMedianMs = Math.round(median(direct) * 10) / 10;
  await bridgeCall(server, "python.PythonManager.StopP2T", []);
} finally {
  await stopServer(server);
  index.child.kill("SIGKILL");
}

if (options.json) {
  console.log(JSON.stringify(results));
} else {
  console.log(`service start, first time (venv + pip from the local index): ${results.firstStartMs} ms`);
  console.log(`service start, warm (median of ${options.warm}): ${results.warmStartMedianMs} ms`);
  console.log(`1 MB screenshot (${results.screenshotBytes} bytes), median of ${options.runs}:`);
  console.log(`  through the bridge and the proxy: ${results.proxyMedianMs} ms`);
  console.log(`  curl -F straight to the server:  ${results.curlMedianMs} ms`);
}
