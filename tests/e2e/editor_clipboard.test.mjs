// The editor's clipboard in Chromium against `penvara --serve`: a pasted image is stored and linked,
// the image button without an image, tab-separated text pasted as a table, and the image viewer's copy.
import assert from "node:assert/strict";
import { readdirSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "./runner.mjs";
import { launchBrowser, startServer, stopServer } from "./support.mjs";
import { editorPage, editorText, openEditor, toolbarButton } from "./editor_page.mjs";
import { assertClean, gradientPng, row, shot, toast, writeTree } from "./workspace_page.mjs";

let browser;
let server;
before(async () => {
  browser = await launchBrowser();
  server = await startServer();
  writeTree(server.workspace, { "notes.md": "# Notes\n\nfirst line\n", "shot.png": gradientPng(320, 200) });
});
after(async () => {
  await browser?.close();
  if (server) await stopServer(server);
});

describe("clipboard", () => {
  test("a pasted image is stored in imgs and linked at the cursor", { timeout: 30_000 }, async (t) => {
    const page = await editorPage(browser, server);
    const content = await openEditor(page, server, "notes.md");
    const png = gradientPng(40, 30).toString("base64");
    await page.evaluate(async (data) => {
      const bytes = Uint8Array.from(atob(data), (c) => c.charCodeAt(0));
      await navigator.clipboard.write([new ClipboardItem({ "image/png": new Blob([bytes], { type: "image/png" }) })]);
    }, png);
    await content.click();
    await page.keyboard.press("Control+End");
    await page.keyboard.press("Control+v");
    await toast(page, "success", "图片已保存");
    const stored = readdirSync(join(server.workspace, "imgs")).filter((n) => n.endsWith(".png"));
    assert.equal(stored.length, 1);
    assert.ok((await editorText(page)).endsWith(`![](http://localhost:10751/${stored[0]})`));
    t.diagnostic(`screenshot: ${await shot(page, "editor-pasted-image")}`);
    assertClean(page);
    await page.close();
  });

  test("the image button warns when the clipboard holds no image", { timeout: 30_000 }, async () => {
    const page = await editorPage(browser, server);
    await openEditor(page, server, "notes.md");
    await page.evaluate(() => navigator.clipboard.writeText("just text"));
    await toolbarButton(page, "插入图片").click();
    await toast(page, "warning", "剪贴板中未发现图片");
    assertClean(page);
    await page.close();
  });

  test(
    "pasted lines of equal tab-separated cells become a table; other tabbed text pastes as text",
    { timeout: 30_000 },
    async () => {
      const page = await editorPage(browser, server);
      const content = await openEditor(page, server, "notes.md");
      await content.click();
      await page.keyboard.press("Control+End");
      await page.evaluate(() => navigator.clipboard.writeText("a\tb"));
      await page.keyboard.press("Control+v");
      await page.evaluate(() => navigator.clipboard.writeText("h1\th2\n1\t2\t3"));
      await page.keyboard.press("Enter");
      await page.keyboard.press("Control+v");
      await page.evaluate(() => navigator.clipboard.writeText("h1\th2\n1\t2\n"));
      await page.keyboard.press("Enter");
      await page.keyboard.press("Control+v");
      await toast(page, "success", "表格已插入");
      assert.ok((await editorText(page)).endsWith("a\tb\nh1\th2\n1\t2\t3\n| h1 | h2 |\n| --- | --- |\n| 1 | 2 |\n"));
      assertClean(page);
      await page.close();
    },
  );
});

test(
  "the image viewer shows the file with its name and path; Ctrl+C copies it as PNG",
  { timeout: 30_000 },
  async (t) => {
    const page = await editorPage(browser, server);
    await row(page, join(server.workspace, "shot.png")).click();
    const image = page.locator(".image-viewer img");
    await image.waitFor();
    assert.equal(await image.evaluate((img) => img.naturalWidth), 320);
    assert.equal(await page.locator(".image-viewer .name").textContent(), "shot.png");
    assert.equal(await page.locator(".image-viewer .path").textContent(), join(server.workspace, "shot.png"));
    await image.hover();
    await page.locator(".image-viewer .actions").getByText("放大查看").waitFor();
    t.diagnostic(`screenshot: ${await shot(page, "image-viewer")}`);
    await page.keyboard.press("Control+c");
    await toast(page, "success", "图片已复制到剪贴板");
    const copied = await page.evaluate(async () => {
      const [item] = await navigator.clipboard.read();
      const bitmap = await createImageBitmap(await item.getType("image/png"));
      return [item.types.join(), bitmap.width, bitmap.height];
    });
    assert.deepEqual(copied, ["image/png", 320, 200]);
    assertClean(page);
    await page.close();
  },
);
