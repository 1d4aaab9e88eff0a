// Pieces shared by the editor tests: the page with clipboard access, opening a file's editor, and
// reading the toolbar and the text.
import assert from "node:assert/strict";
import { basename, join } from "node:path";
import { openWorkspacePage, row } from "./workspace_page.mjs";

export async function editorPage(browser, server) {
  const page = await openWorkspacePage(browser, server);
  await page.context().grantPermissions(["clipboard-read", "clipboard-write"], { origin: server.origin });
  return page;
}

/** Opens a file (relative to the workspace) from the tree and waits for its text editor. */
export async function openEditor(page, server, name) {
  await row(page, join(server.workspace, name)).click();
  await page.locator(".tab.active", { hasText: basename(name) }).waitFor();
  const content = page.locator(".cm-content");
  await content.waitFor();
  return content;
}

/** The toolbar's counts at its right end, as shown. */
export const counts = (page) => page.locator(".editor-toolbar .counts > span").allTextContents();

export const toolbarButton = (page, title) => page.locator(`.editor-toolbar button[title="${title}"]`);

/** The editor's text as drawn (the test documents are short enough to be drawn whole). */
export const editorText = async (page) => (await page.locator(".cm-content .cm-line").allTextContents()).join("\n");

/** Waits until condition() holds (it may return a promise), checking every 50 ms. */
export async function until(condition, timeoutMs = 5000) {
  const deadline = Date.now() + timeoutMs;
  while (!(await condition())) {
    if (Date.now() > deadline) assert.fail("condition not met in time");
    await new Promise((r) => setTimeout(r, 50));
  }
}
