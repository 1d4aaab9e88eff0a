// The preview block by block, in Chromium against `penvara --serve`: an edit keeps the elements of the
// blocks it did not touch (an image is the same element, the scroll stays), and the two panes scroll
// together by blocks, so a tall image between them does not throw them apart.
import assert from "node:assert/strict";
import { after, before, describe, test } from "./runner.mjs";
import { launchBrowser, startServer, stopServer } from "./support.mjs";
import { editorPage } from "./editor_page.mjs";
import { onPage, openWithPanes, preview, renderCount, rendered } from "./preview_page.mjs";
import { assertClean, gradientPng, writeTree } from "./workspace_page.mjs";

const lines = (name, count) => Array.from({ length: count }, (_, i) => `${name} ${i}\n`);

// Text, an image far taller than the pane, more text and a heading under it.
const TALL_DOC = [
  "# Tall image",
  "",
  ...lines("before", 30),
  "![tall](tall.png)",
  "",
  ...lines("middle", 20),
  "## After the image",
  "",
  ...lines("tail", 60),
].join("\n");

let browser;
let server;
before(async () => {
  browser = await launchBrowser();
  server = await startServer();
  writeTree(server.workspace, { "tall.md": TALL_DOC, "tall.png": gradientPng(120, 3000) });
});
after(async () => {
  await browser?.close();
  if (server) await stopServer(server);
});

/** Opens the document with the preview and waits until its image has loaded. */
async function openTall(page) {
  await openWithPanes(page, server, "tall.md");
  await rendered(page);
  await page.waitForFunction(() => document.querySelector(".preview-content img")?.naturalHeight === 3000);
}

const PREVIEW = '[data-testid="preview"]';
const EDITOR = ".cm-scroller";

// An element by its selector and its whole text, as found in the page.
const HEADING = { selector: ".preview-content h2", text: "1.1 After the image" };
const TAIL = { selector: ".preview-content p", text: "tail 10" };
const line = (text) => ({ selector: ".cm-line", text });

/** Distance in pixels from the top of `scroller` to the element, or null while there is none. */
const fromTop = (page, scroller, element) =>
  page.evaluate(
    ([box, { selector, text }]) => {
      const found = [...document.querySelectorAll(selector)].find((e) => e.textContent === text);
      return found ? found.getBoundingClientRect().top - document.querySelector(box).getBoundingClientRect().top : null;
    },
    [scroller, element],
  );

/** Scrolls `scroller` so that the element stands at its top. */
async function bringToTop(page, scroller, element) {
  // The text editor draws only the lines near its view: it is moved on, a frame at a time, until it draws
  // the line.
  await page.waitForFunction(
    ([box, { selector, text }]) => {
      if ([...document.querySelectorAll(selector)].some((e) => e.textContent === text)) return true;
      document.querySelector(box).scrollTop += document.querySelector(box).clientHeight / 2;
      return false;
    },
    [scroller, element],
    { polling: "raf" },
  );
  const distance = await fromTop(page, scroller, element);
  await page.locator(scroller).evaluate((box, by) => (box.scrollTop += by), distance);
}

/** Waits until the element stands at the top of `scroller`, within a few pixels. */
const waitAtTop = (page, scroller, element) =>
  page.waitForFunction(
    ([box, { selector, text }]) => {
      const found = [...document.querySelectorAll(selector)].find((e) => e.textContent === text);
      const top = document.querySelector(box).getBoundingClientRect().top;
      return found !== undefined && Math.abs(found.getBoundingClientRect().top - top) < 4;
    },
    [scroller, element],
  );

describe("the preview block by block", () => {
  test("an edit keeps the image element and the place the preview was scrolled to", () =>
    onPage(
      browser,
      (b) => editorPage(b, server),
      async (page) => {
        await openTall(page);
        await page.evaluate(() => (window.shownImage = document.querySelector(".preview-content img")));
        await bringToTop(page, PREVIEW, HEADING);
        await page.locator(".cm-line", { hasText: "middle 19" }).click();
        const scrolled = await preview(page).evaluate((e) => e.scrollTop);
        const count = await renderCount(page);
        await page.keyboard.press("End");
        await page.keyboard.type(" edited");
        await rendered(page, count);
        await preview(page).locator("p", { hasText: "middle 19 edited" }).waitFor();
        assert.ok(await page.evaluate(() => document.querySelector(".preview-content img") === window.shownImage));
        assert.equal(await preview(page).evaluate((e) => e.scrollTop), scrolled);
        assertClean(page);
      },
    ));

  test("scrolling either pane brings the other to the same block, past a tall image", () =>
    onPage(
      browser,
      (b) => editorPage(b, server),
      async (page) => {
        await openTall(page);
        // The heading under the image at the top of the text: the preview shows it at its top too.
        await bringToTop(page, EDITOR, line("## After the image"));
        await waitAtTop(page, PREVIEW, HEADING);
        // And back: a paragraph at the top of the preview brings its line to the top of the text, once the
        // text's lead has ended (until then the preview's scrolls are taken for echoes).
        await page.locator(".cm-scroller:not([data-following])").waitFor();
        await bringToTop(page, PREVIEW, TAIL);
        await waitAtTop(page, EDITOR, line("tail 10"));
        assertClean(page);
      },
    ));
});
