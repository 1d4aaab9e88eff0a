// Pieces shared by the shell and explorer tests: generated workspace content, the page opened on a
// workspace with its errors collected, the page's own prompt/confirm questions, and screenshots.
import assert from "node:assert/strict";
import { mkdirSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { deflateSync } from "node:zlib";
import { tempDir } from "./support.mjs";

/** The theme's accent colour as computed styles report it. */
export const ACCENT = "rgb(0, 122, 204)";

/**
 * Writes a tree below root: keys are relative paths, a key ending in "/" is a folder, any other key a
 * file with the value as its content (a string or a Buffer).
 */
export function writeTree(root, entries) {
  for (const [relative, content] of Object.entries(entries)) {
    const full = join(root, relative);
    if (relative.endsWith("/")) {
      mkdirSync(full, { recursive: true });
    } else {
      mkdirSync(dirname(full), { recursive: true });
      writeFileSync(full, content);
    }
  }
}

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(bytes) {
  let c = 0xffffffff;
  for (const b of bytes) c = CRC_TABLE[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

/** One PNG chunk: length, type, data and its CRC. */
export function pngChunk(type, data) {
  const body = Buffer.concat([Buffer.from(type, "latin1"), data]);
  const length = Buffer.alloc(4);
  length.writeUInt32BE(data.length);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(body));
  return Buffer.concat([length, body, crc]);
}

/** A real RGB picture (a colour gradient) so an image tab has something visible to show. */
export function gradientPng(width = 96, height = 64) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, 2, 0, 0, 0], 8);
  const rows = [];
  for (let y = 0; y < height; y++) {
    const row = Buffer.alloc(1 + width * 3);
    for (let x = 0; x < width; x++) row.set([(x * 255) / width, (y * 255) / height, 160], 1 + x * 3);
    rows.push(row);
  }
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    pngChunk("IHDR", header),
    pngChunk("IDAT", deflateSync(Buffer.concat(rows))),
    pngChunk("IEND", Buffer.alloc(0)),
  ]);
}

let shots;
/** Saves a screenshot into the run's shots folder and returns its path. */
export async function shot(page, name) {
  if (!shots) mkdirSync((shots = process.env.PENVARA_E2E_SHOTS || tempDir("shots")), { recursive: true });
  const path = join(shots, `${name}.png`);
  await page.screenshot({ path });
  return path;
}

/**
 * Opens the page on the server and waits until the workspace is listed. The page's errors are collected
 * in page.problems; call assertClean(page) at the end of a test.
 */
export async function openWorkspacePage(browser, server, { viewport = { width: 1100, height: 700 } } = {}) {
  const page = await browser.newPage({ viewport });
  page.setDefaultTimeout(10_000);
  page.problems = [];
  page.on("pageerror", (error) => page.problems.push(`page error: ${error.message}`));
  page.on("console", (message) => {
    if (message.type() === "error") page.problems.push(message.text());
  });
  await page.goto(server.url);
  await page.locator(".status-bar .workspace").waitFor();
  await page.locator(".tree-row").first().waitFor();
  return page;
}

export function assertClean(page) {
  assert.deepEqual(page.problems, []);
}

/**
 * Answers the page's next own question (its input box or its yes-or-no box): a string accepts (typed into
 * an input box), null cancels. Resolves with what was asked: { type, message, defaultValue }.
 */
export async function answerNext(page, answer) {
  const dialog = page
    .locator('.dialog-backdrop .dialog[data-kind="input"], .dialog-backdrop .dialog[data-kind="message"]')
    .first();
  await dialog.waitFor();
  const id = await dialog.getAttribute("data-id");
  const input = (await dialog.getAttribute("data-kind")) === "input";
  const asked = input
    ? {
        type: "prompt",
        message: await dialog.locator(".dialog-title").textContent(),
        defaultValue: await dialog.locator("input").inputValue(),
      }
    : { type: "confirm", message: await dialog.locator(".message").textContent(), defaultValue: "" };
  if (answer !== null && input) await dialog.locator("input").fill(answer);
  await dialog.getByRole("button", { name: answer === null ? "取消" : "确定", exact: true }).click();
  await page.locator(`.dialog[data-id="${id}"]`).waitFor({ state: "detached" });
  return asked;
}

/** The tree row of an entry, found by its full path. */
export function row(page, path) {
  return page.locator(`.tree-row[data-path="${path}"]`);
}

/** The names the tree shows, top to bottom. */
export function treeNames(page) {
  return page.locator(".tree-row .name").allTextContents();
}

/** Waits until the tree shows exactly these names, top to bottom, then checks them. */
export async function expectTree(page, names, timeoutMs = 5000) {
  const shows = (want) =>
    JSON.stringify([...document.querySelectorAll(".tree-row .name")].map((e) => e.textContent)) === want;
  // On a time-out the check below says what the tree shows instead.
  await page.waitForFunction(shows, JSON.stringify(names), { timeout: timeoutMs }).catch(() => {});
  assert.deepEqual(await treeNames(page), names);
}

/** Runs a drag and waits until the tree has dealt with its drop (it counts them on its container). */
export async function dropped(page, drag) {
  const before = Number(await page.locator(".tree-container").getAttribute("data-drops"));
  await drag();
  await page.locator(`.tree-container[data-drops="${before + 1}"]`).waitFor({ state: "attached" });
}

/** Waits for a notification of the given kind and text. */
export function toast(page, type, text) {
  return page.locator(`.toast.${type}`, { hasText: text }).waitFor();
}

/** The computed value of a style property of the first element a locator matches. */
export function styleOf(locator, property) {
  return locator.first().evaluate((element, name) => getComputedStyle(element).getPropertyValue(name), property);
}

/**
 * Records from now on every text the elements matching `selector` show (or, with `attribute`, every
 * value of that attribute), in the order they appear, however briefly each lasts: a wait for a state
 * that comes and goes can fall between two polls, a record cannot. With `kinds`, only elements that
 * carry one of those classes count, and the first one found prefixes the text ("success: …"). Returns
 * a function that resolves with what was seen so far.
 */
export async function recordTexts(page, selector, { attribute = null, kinds = null } = {}) {
  const id = await page.evaluate(
    ({ selector, attribute, kinds }) => {
      const records = (window.__recordedTexts ??= []);
      const seen = [];
      const last = new WeakMap();
      const scan = () => {
        for (const node of document.querySelectorAll(selector)) {
          const kind = kinds?.find((c) => node.classList.contains(c));
          const value = (attribute ? node.getAttribute(attribute) : node.textContent)?.trim() ?? "";
          if ((kinds && !kind) || !value || last.get(node) === value) continue;
          last.set(node, value);
          seen.push(kind ? `${kind}: ${value}` : value);
        }
      };
      scan();
      new MutationObserver(scan).observe(document.body, {
        childList: true,
        subtree: true,
        attributes: true,
        characterData: true,
      });
      return records.push(seen) - 1;
    },
    { selector, attribute, kinds },
  );
  return () => page.evaluate((id) => [...window.__recordedTexts[id]], id);
}

/** The values in order with repeats in a row taken out: a state shown again by a new element is one state. */
export function distinctInARow(values) {
  return values.filter((value, i) => i === 0 || value !== values[i - 1]);
}
