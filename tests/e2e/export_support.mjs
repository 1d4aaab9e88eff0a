// Pieces shared by the export tests: reading a DOCX (a zip file) and saving through the page's save dialog.
import { readFileSync } from "node:fs";
import { inflateRawSync } from "node:zlib";

/** Every entry of a zip file by name, read straight from its central directory. */
export function zipEntries(path) {
  const zip = readFileSync(path);
  const end = zip.lastIndexOf(Buffer.from([0x50, 0x4b, 0x05, 0x06]));
  const entries = new Map();
  let at = zip.readUInt32LE(end + 16);
  for (let i = 0; i < zip.readUInt16LE(end + 10); i++) {
    const [method, size, nameLength, extraLength, commentLength] = [10, 20, 28, 30, 32].map((o, k) =>
      k === 1 ? zip.readUInt32LE(at + o) : zip.readUInt16LE(at + o),
    );
    const local = zip.readUInt32LE(at + 42);
    const start = local + 30 + zip.readUInt16LE(local + 26) + zip.readUInt16LE(local + 28);
    const data = zip.subarray(start, start + size);
    entries.set(zip.toString("utf8", at + 46, at + 46 + nameLength), method === 8 ? inflateRawSync(data) : data);
    at += 46 + nameLength + extraLength + commentLength;
  }
  return entries;
}

/** The text of a DOCX body: its XML without tags. */
export const docxText = (path) =>
  zipEntries(path)
    .get("word/document.xml")
    .toString("utf8")
    .replace(/<[^>]*>/g, "");

// The save dialog travels from the backend as an event; on a busy shared machine that can take seconds.
export const DIALOG_TIMEOUT_MS = 30_000;

/** The page's save dialog, which the click has opened, once it has listed its folder. */
async function saveDialog(page) {
  const dialog = page.getByRole("dialog");
  await dialog.waitFor({ timeout: DIALOG_TIMEOUT_MS });
  await dialog.getByRole("listbox").getByRole("option").first().waitFor();
  return { dialog, field: dialog.getByRole("textbox", { name: "路径" }) };
}

/** The path the save dialog proposes, confirmed as it is. */
export async function saveProposed(page) {
  const { field } = await saveDialog(page);
  const path = await field.inputValue();
  await field.press("Enter");
  return path;
}

/** Types a path into the page's save dialog, which the click has opened, and confirms it. */
export async function saveAs(page, path) {
  const { field } = await saveDialog(page);
  await field.focus();
  await page.keyboard.press("Control+A");
  await page.keyboard.type(path);
  await page.keyboard.press("Enter");
}
