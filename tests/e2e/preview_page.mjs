// Pieces shared by the preview tests: the preview and outline panes, and opening a document with them.
import { openEditor, toolbarButton } from "./editor_page.mjs";

export const preview = (page) => page.locator('[data-testid="preview"]');
export const outline = (page) => page.locator('[data-testid="outline"]');

/** Opens a document and switches the preview (and the outline when asked) on; waits for the first render. */
export async function openWithPanes(page, server, name, { withOutline = false } = {}) {
  await openEditor(page, server, name);
  if ((await preview(page).count()) === 0) await toolbarButton(page, "预览 (Ctrl+P)").click();
  const outlineShown = (await outline(page).count()) > 0;
  if (withOutline !== outlineShown) await toolbarButton(page, "大纲").click();
  await preview(page).locator(".preview-content > *").first().waitFor();
}

/** How many renders the preview has shown (it counts each one on its root). */
export const renderCount = async (page) => Number(await preview(page).getAttribute("data-render-count"));

/** Waits until the preview has shown more than `count` renders, its images framed. */
export const rendered = (page, count = 0) =>
  page.waitForFunction(
    (n) => Number(document.querySelector('[data-testid="preview"]')?.getAttribute("data-render-count")) > n,
    count,
  );

/** Runs a test body on a fresh editor page and closes the page however the body ends. */
export async function onPage(browser, open, body) {
  const page = await open(browser);
  try {
    await body(page);
  } finally {
    await page.close();
  }
}
