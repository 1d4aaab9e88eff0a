// Shared pieces of the end-to-end tests: a real `penvara --serve` on a free loopback port with a
// temporary HOME and workspace, Debian's Chromium driven by playwright-core, and raw HTTP requests whose
// headers the test controls completely.
import { spawn } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import http from "node:http";
import net from "node:net";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

export const ROOT = resolve(dirname(fileURLToPath(import.meta.url)), "../..");
const requireFromPage = createRequire(join(ROOT, "frontend/package.json"));
export const { chromium } = requireFromPage("playwright-core");

export const PENVARA = process.env.PENVARA_BIN || join(ROOT, "build/penvara");
export const CHROMIUM = process.env.PENVARA_CHROMIUM || "/usr/bin/chromium";
export const CHROMIUM_FLAGS = [
  "--headless",
  "--no-sandbox",
  "--disable-gpu",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
];

const ADDRESS_LINE = /^Penvara is serving at (http:\/\/127\.0\.0\.1:(\d+)\/)#token=([0-9a-f]{64})$/m;
const START_TIMEOUT_MS = 15_000;
const STOP_TIMEOUT_MS = 5_000;

export function tempDir(prefix) {
  return mkdtempSync(join(tmpdir(), `penvara-${prefix}-`));
}

/** A port that was free a moment ago; the caller retries if another process takes it first. */
export function freePort() {
  return new Promise((resolvePort, reject) => {
    const probe = net.createServer();
    probe.once("error", reject);
    probe.listen(0, "127.0.0.1", () => {
      const { port } = probe.address();
      probe.close(() => resolvePort(port));
    });
  });
}

/** The caller's environment with everything per-user pointed into the temporary HOME. */
export function isolatedEnv(home, extra = {}) {
  const env = { ...process.env, HOME: home, ...extra };
  for (const name of ["XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_DOWNLOAD_DIR"]) {
    if (!(name in extra)) delete env[name];
  }
  return env;
}

function startOnce(port, home, workspace, env, openWorkspace, openPath) {
  return new Promise((resolveStart, reject) => {
    const folder = openWorkspace ? [join(workspace, openPath)] : [];
    const child = spawn(PENVARA, ["--serve", "--port", String(port), ...folder], {
      cwd: workspace,
      env: isolatedEnv(home, env),
      stdio: ["ignore", "pipe", "pipe"],
    });
    const server = { child, home, workspace, port, stdout: "", stderr: "", exited: null };
    const timer = setTimeout(() => fail(new Error(`no address line within ${START_TIMEOUT_MS} ms`)), START_TIMEOUT_MS);
    function fail(error) {
      clearTimeout(timer);
      child.kill("SIGKILL");
      error.message += `\nstdout: ${server.stdout}\nstderr: ${server.stderr}`;
      reject(error);
    }
    child.stdout.setEncoding("utf8").on("data", (text) => {
      server.stdout += text;
      const match = ADDRESS_LINE.exec(server.stdout);
      if (match && !server.token) {
        clearTimeout(timer);
        Object.assign(server, { origin: match[1].replace(/\/$/, ""), base: match[1], token: match[3] });
        server.url = `${server.base}#token=${server.token}`;
        resolveStart(server);
      }
    });
    child.stderr.setEncoding("utf8").on("data", (text) => (server.stderr += text));
    child.once("error", fail);
    child.once("exit", (code, signal) => {
      server.exited = { code, signal };
      if (!server.token) fail(new Error(`penvara exited early (code ${code}, signal ${signal})`));
    });
  });
}

let quietNotes;
/**
 * A stand-in notes service on loopback where nobody is logged in: every request gets an empty 200 reply
 * (the page asks "/me" at start; a refused or failed request would show in the console of every test).
 * Tests of the cloud notes start the real service instead.
 */
function quietNotesService() {
  quietNotes ??= new Promise((resolveAddress) => {
    const server = http.createServer((req, res) => {
      res.writeHead(200, {
        "Access-Control-Allow-Origin": req.headers.origin ?? "*",
        "Access-Control-Allow-Credentials": "true",
        "Access-Control-Allow-Headers": "Content-Type",
        "Access-Control-Allow-Methods": "GET, POST, PUT, DELETE",
      });
      res.end();
    });
    server.unref();
    server.listen(0, "127.0.0.1", () => resolveAddress(`http://127.0.0.1:${server.address().port}`));
  });
  return quietNotes;
}

/**
 * Starts `penvara --serve` with a fresh HOME and workspace (on a free port unless one is given) and waits
 * for its address line. The workspace is opened from the command line unless openWorkspace is false (a
 * first start: the page then asks for a folder at once); openPath names what the command line opens inside
 * the workspace instead (a file, say), and prepare(workspace) fills the workspace before the start; home and
 * workspace reuse the folders of an earlier run (a restart). The result carries port, origin, token, url
 * (with the token fragment), home, workspace, the output so far and stop().
 */
export async function startServer({
  env: given = {},
  port,
  openWorkspace = true,
  openPath = "",
  prepare,
  home = tempDir("home"),
  workspace = tempDir("work"),
} = {}) {
  const env = { PENVARA_NOTES_URL: await quietNotesService(), ...given };
  prepare?.(workspace);
  let lastError;
  for (let attempt = 0; attempt < (port ? 1 : 3); attempt++) {
    try {
      const server = await startOnce(port ?? (await freePort()), home, workspace, env, openWorkspace, openPath);
      server.stop = () => stopServer(server);
      return server;
    } catch (error) {
      lastError = error;
      if (!/address already in use/.test(error.message)) break;
    }
  }
  rmSync(home, { recursive: true, force: true });
  rmSync(workspace, { recursive: true, force: true });
  throw lastError;
}

/** SIGTERM, then SIGKILL if it lingers; resolves with how it ended and removes its folders unless kept. */
export async function stopServer(server, { keepFolders = false } = {}) {
  const { child } = server;
  if (!server.exited) {
    const exited = new Promise((done) => child.once("exit", (code, signal) => done({ code, signal })));
    child.kill("SIGTERM");
    const timer = new Promise((done) => setTimeout(() => done(null), STOP_TIMEOUT_MS));
    server.exited = await Promise.race([exited, timer]);
    if (!server.exited) {
      child.kill("SIGKILL");
      server.exited = { ...(await exited), lingered: true };
    }
  }
  if (!keepFolders) {
    rmSync(server.home, { recursive: true, force: true });
    rmSync(server.workspace, { recursive: true, force: true });
  }
  return server.exited;
}

export function launchBrowser() {
  return chromium.launch({ executablePath: CHROMIUM, args: CHROMIUM_FLAGS, timeout: 30_000 });
}

/**
 * One HTTP request to the server over loopback with exactly the given headers (Host included; node adds
 * nothing but Content-Length). Resolves with { status, headers, body }.
 */
export function rawRequest(server, { method = "POST", path = "/api/call", headers = {}, body, timeoutMs = 10_000 }) {
  return new Promise((resolveReply, reject) => {
    const payload =
      body === undefined ? undefined : Buffer.from(typeof body === "string" ? body : JSON.stringify(body));
    const all = { Host: `127.0.0.1:${server.port}`, ...headers };
    for (const [k, v] of Object.entries(all)) if (v === undefined) delete all[k];
    if (payload) all["Content-Length"] = payload.length;
    const request = http.request(
      { host: "127.0.0.1", port: server.port, method, path, headers: all, setHost: false, agent: false },
      (response) => {
        let text = "";
        response.setEncoding("utf8");
        response.on("data", (chunk) => (text += chunk));
        response.on("end", () => resolveReply({ status: response.statusCode, headers: response.headers, body: text }));
      },
    );
    request.setTimeout(timeoutMs, () => request.destroy(new Error(`no reply within ${timeoutMs} ms`)));
    request.once("error", reject);
    request.end(payload);
  });
}

/** A bridge call with this run's token and correct headers; resolves with the parsed JSON reply. */
export async function bridgeCall(server, method, args, { timeoutMs } = {}) {
  const reply = await rawRequest(server, {
    headers: { "X-Penvara-Token": server.token, "Content-Type": "application/json" },
    body: { method, args },
    timeoutMs,
  });
  if (reply.status !== 200) throw new Error(`HTTP ${reply.status}: ${reply.body}`);
  return JSON.parse(reply.body);
}

/** The most memory the process has held resident so far, in MiB (Linux). */
export function peakResidentMiB(pid) {
  const match = /^VmHWM:\s+(\d+) kB$/m.exec(readFileSync(`/proc/${pid}/status`, "utf8"));
  return Number(match[1]) / 1024;
}

/**
 * Sends `head` (request line and headers, ending in a blank line), then up to `totalBytes` of body as
 * chunks of 1 MiB, for as long as the server reads. Resolves with how much body was sent and what came
 * back once the server closes the connection.
 */
export function sendChunked(server, head, totalBytes) {
  return new Promise((resolveSent) => {
    const chunk = Buffer.concat([Buffer.from("100000\r\n"), Buffer.alloc(1 << 20, "a"), Buffer.from("\r\n")]);
    const socket = net.connect(server.port, "127.0.0.1");
    let sent = 0;
    let received = "";
    let open = true;
    socket.setEncoding("utf8").on("data", (text) => (received += text));
    socket.on("error", () => {}); // the server closes while this side is still sending
    socket.once("close", () => {
      open = false;
      resolveSent({ sent, received });
    });
    socket.once("connect", async () => {
      socket.write(head);
      while (open && sent < totalBytes) {
        sent += 1 << 20;
        if (!socket.write(chunk)) await new Promise((drained) => socket.once("drain", drained).once("close", drained));
      }
      if (open) socket.end("0\r\n\r\n");
    });
  });
}
