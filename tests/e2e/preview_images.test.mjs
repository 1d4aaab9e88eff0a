// Images and links in the preview, in Chromium against `penvara --serve`: a relative image framed,
// selected and copied with Ctrl+C, the enlarged view, and link clicks that never navigate the page.
import assert from "node:assert/strict";
import { after, before, describe, test } from "./runner.mjs";
import { launchBrowser, startServer, stopServer } from "./support.mjs";
import { editorPage } from "./editor_page.mjs";
import { onPage, openWithPanes, preview, rendered } from "./preview_page.mjs";
import { ACCENT, assertClean, gradientPng, shot, styleOf, toast, writeTree } from "./workspace_page.mjs";

const IMAGE_DOC = [
  "# Images",
  "",
  "![relative](pics/a.png)",
  "",
  "Far text.",
  "",
  "[web](https://example.org/web) [local](file:///etc/hosts) [anchor](#chapter-end) [relative](other.md)",
  "",
  ...Array.from({ length: 60 }, (_, i) => `filler ${i}`),
  '<span id="chapter-end">the target</span>',
  ...Array.from({ length: 30 }, (_, i) => `after ${i}`),
].join("\n");

const FILES = { "images.md": IMAGE_DOC, "pics/a.png": gradientPng(160, 90) };

let browser;
let server;
before(async () => {
  browser = await launchBrowser();
  server = await startServer();
  writeTree(server.workspace, FILES);
});
after(async () => {
  await browser?.close();
  if (server) await stopServer(server);
});

describe("images and links", () => {
  test("frames come with the first timed render; a click selects, Ctrl+C copies as PNG, empty space clears", () =>
    onPage(
      browser,
      (b) => editorPage(b, server),
      async (page) => {
        // The first page of the run switches the preview on: rendered at once, images not framed yet, and
        // a click on such an image enlarges it.
        await openWithPanes(page, server, "images.md");
        await rendered(page);
        assert.equal(await preview(page).locator(".img-frame").count(), 0);
        await preview(page).locator("img").click();
        await page.locator('[data-testid="lightbox"]').waitFor();
        await page.keyboard.press("Escape");
        await page.locator(".cm-content").click();
        await page.keyboard.press("Control+End");
        await page.keyboard.type(" ");
        const image = preview(page).locator(".img-frame img");
        await image.waitFor();
        await page.waitForFunction(() => document.querySelector(".img-frame img")?.naturalWidth === 160);
        await image.click();
        const frame = preview(page).locator(".img-frame");
        assert.equal(await styleOf(frame, "outline"), `${ACCENT} solid 2px`);
        await page.keyboard.press("Control+c");
        await toast(page, "success", "图片已复制到剪贴板");
        const copied = await page.evaluate(async () => {
          const [item] = await navigator.clipboard.read();
          const bitmap = await createImageBitmap(await item.getType("image/png"));
          return { types: item.types, width: bitmap.width, height: bitmap.height };
        });
        assert.deepEqual(copied, { types: ["image/png"], width: 160, height: 90 });

        await image.hover();
        assert.deepEqual(await frame.locator(".img-actions button").allTextContents(), ["复制图片", "放大查看"]);
        await shot(page, "preview-image-selected");
        await preview(page).locator("p", { hasText: "Far text." }).click();
        assert.equal(await styleOf(frame, "outline-style"), "none");
        assertClean(page);
      },
    ));

  test("the enlarged view opens on a double-click and closes on the dark layer, the close button and Escape", () =>
    onPage(
      browser,
      (b) => editorPage(b, server),
      async (page) => {
        await openWithPanes(page, server, "images.md");
        await rendered(page);
        const lightbox = page.locator('[data-testid="lightbox"]');
        await preview(page).locator(".img-frame img").dblclick();
        await lightbox.waitFor();
        assert.equal(await styleOf(lightbox, "background-color"), "rgba(0, 0, 0, 0.85)");
        assert.equal(await lightbox.locator('button[title="关闭"]').count(), 1);
        assert.match(await lightbox.locator("button.copy").textContent(), /复制图片/);
        await shot(page, "preview-lightbox");
        await lightbox.locator("img").click();
        assert.equal(await lightbox.count(), 1, "a click on the image keeps the view");
        await lightbox.click({ position: { x: 10, y: 300 } });
        assert.equal(await lightbox.count(), 0);

        await preview(page).locator(".img-frame img").hover();
        await preview(page).locator(".img-actions button", { hasText: "放大查看" }).click();
        await lightbox.waitFor();
        await page.keyboard.press("Escape");
        assert.equal(await lightbox.count(), 0);
        await preview(page).locator(".img-frame img").dblclick();
        await lightbox.locator('button[title="关闭"]').click();
        assert.equal(await lightbox.count(), 0);
        assertClean(page);
      },
    ));

  test("links: the web opens outside the page, local files do nothing, anchors scroll without touching the address", () =>
    onPage(
      browser,
      (b) => editorPage(b, server),
      async (page) => {
        await openWithPanes(page, server, "images.md");
        await rendered(page);
        const address = page.url();
        const popups = [];
        page.context().on("page", (opened) => popups.push(opened));
        const opened = page.context().waitForEvent("page");
        await preview(page).locator("a", { hasText: "web" }).click();
        await opened;
        assert.equal(popups.length, 1);
        await popups[0].waitForLoadState("commit").catch(() => {});
        // Without a network the new tab may not have committed any address yet: it is empty then.
        assert.match(popups[0].url(), /^(https:\/\/example\.org\/web|about:blank|chrome-error:|$)/);
        await popups[0].close();

        await preview(page).locator("a", { hasText: "local" }).click();
        await preview(page).locator("a", { hasText: "relative" }).click();
        // The anchor's scroll, handled after the two clicks, is the sign that they were handled too.
        await preview(page).locator("a", { hasText: "anchor" }).click();
        await page.waitForFunction(() => {
          const pane = document.querySelector('[data-testid="preview"]');
          const target = pane?.querySelector("#chapter-end");
          return target && Math.abs(target.getBoundingClientRect().top - pane.getBoundingClientRect().top) < 40;
        });
        assert.equal(popups.length, 1, "nothing opens for other addresses");
        assert.equal(page.url(), address, "the address (and its token) stay");
        // The bridge still works after the anchor: saving reaches the backend.
        await page.keyboard.press("Control+s");
        await toast(page, "success", "已保存");
        assertClean(page);
      },
    ));
});
