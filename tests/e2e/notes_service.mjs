// The project's notes service for end-to-end runs: `penvara-notes` on a free loopback port with a
// temporary database and one user, and the picture code a page was shown, read from that database.
import { execFileSync, spawn } from "node:child_process";
import { rmSync } from "node:fs";
import { join } from "node:path";
import { ROOT, tempDir } from "./support.mjs";

export const NOTES = process.env.PENVARA_NOTES_BIN || join(ROOT, "build/penvara-notes");
const SERVING_LINE = /penvara-notes is serving at (http:\/\/127\.0\.0\.1:\d+)\/cfapi/;
const START_TIMEOUT_MS = 15_000;

function addUser(database, username, password) {
  execFileSync(NOTES, ["adduser", username, "--database", database], {
    input: `${password}\n`,
    stdio: ["pipe", "ignore", "pipe"],
  });
}

/**
 * Starts the service with a fresh database holding the user; resolves with { origin, database, username,
 * password, stop() }. Port 0 lets the service pick a free port, which it prints. `pages` are the origins
 * of the pages that call it (the service accepts exactly those).
 */
export async function startNotesService({ username = "ann", password = "correct horse 9", pages = [] } = {}) {
  const folder = tempDir("notes");
  const database = join(folder, "notes.sqlite3");
  addUser(database, username, password);
  const origins = pages.flatMap((page) => ["--allow-origin", page]);
  const child = spawn(NOTES, ["--listen", "127.0.0.1:0", "--database", database, ...origins], {
    stdio: ["ignore", "pipe", "pipe"],
  });
  let output = "";
  const origin = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`penvara-notes did not start: ${output}`)), START_TIMEOUT_MS);
    const read = (text) => {
      output += text;
      const match = SERVING_LINE.exec(output);
      if (match) {
        clearTimeout(timer);
        resolve(match[1]);
      }
    };
    child.stdout.setEncoding("utf8").on("data", read);
    child.stderr.setEncoding("utf8").on("data", read);
    child.once("exit", (code) => reject(new Error(`penvara-notes exited (${code}): ${output}`)));
  });
  const stop = async () => {
    if (child.exitCode === null) {
      const exited = new Promise((done) => child.once("exit", done));
      child.kill("SIGTERM");
      await exited;
    }
    rmSync(folder, { recursive: true, force: true });
  };
  return { origin, database, username, password, stop };
}

/** Another device's save: the note's text replaced and its revision moved on, as the service would. */
export function saveFromElsewhere(service, title, text) {
  const quote = (value) => `'${value.replaceAll("'", "''")}'`;
  execFileSync("sqlite3", [
    service.database,
    `UPDATE notes SET content = ${quote(text)}, revision = revision + 1 WHERE title = ${quote(title)}`,
  ]);
}

/** The code behind the picture with this token, as the service stored it. */
export function pictureCode(service, token) {
  if (!/^[A-Za-z0-9_-]+$/.test(token)) throw new Error(`unexpected picture token ${token}`);
  return execFileSync("sqlite3", [service.database, `SELECT code FROM picture_codes WHERE token = '${token}'`], {
    encoding: "utf8",
  }).trim();
}
