// The editor in Chromium against `penvara --serve`: typing and saving (file, notification, images
// index, line ends, a failed save), the counts, preview and outline beside the text, and the browser's
// leave-page question while a tab is modified.
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readFileSync, rmSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "./runner.mjs";
import { launchBrowser, startServer, stopServer } from "./support.mjs";
import { counts, editorPage, openEditor, toolbarButton, until } from "./editor_page.mjs";
import { ACCENT, assertClean, row, shot, styleOf, toast, writeTree } from "./workspace_page.mjs";

let browser;
let server;
before(async () => {
  browser = await launchBrowser();
  server = await startServer();
  writeTree(server.workspace, {
    "notes.md": "# Notes\n\nfirst line\n",
    "crlf.md": "one\r\ntwo\r\n",
    "long.md": [
      "# One",
      ...Array.from({ length: 80 }, (_, i) => `line ${i} *it* **bold** ***both***`),
      "## Two",
      "end",
      "",
    ].join("\n"),
  });
});
after(async () => {
  await browser?.close();
  if (server) await stopServer(server);
});

describe("editing and saving", () => {
  test(
    "typed text reaches the tab after 300 ms; Ctrl+S writes it, says so and indexes its images",
    { timeout: 30_000 },
    async (t) => {
      const page = await editorPage(browser, server);
      const content = await openEditor(page, server, "notes.md");
      assert.deepEqual(await counts(page), ["4 行", "20 字符", "字号 14"]);
      await content.click();
      await page.keyboard.press("Control+End");
      await page.keyboard.type("typed ![](http://localhost:10751/abc.png)");
      // Saving right after typing writes the last keystrokes too.
      await page.keyboard.press("Control+s");
      await toast(page, "success", "已保存");
      const expected = "# Notes\n\nfirst line\ntyped ![](http://localhost:10751/abc.png)";
      assert.equal(readFileSync(join(server.workspace, "notes.md"), "utf8"), expected);
      // The index is updated after the notification.
      const index = join(server.workspace, "imgs", "images.json");
      await until(() => existsSync(index) && readFileSync(index, "utf8").includes('"abc.png"'));
      assert.equal(await page.locator(".tab.active .tab-close.modified").count(), 0);

      await page.keyboard.type("!");
      await page.locator(".tab.active .tab-close.modified").waitFor();
      assert.deepEqual(await counts(page), ["4 行", `${expected.length + 1} 字符`, "字号 14"]);
      await page.keyboard.press("Shift+Home");
      const selected = page.locator(".editor-toolbar .counts .selected");
      await selected.waitFor();
      assert.equal(await selected.textContent(), `选中 ${"typed ![](http://localhost:10751/abc.png)!".length}`);
      assert.equal(await styleOf(selected, "color"), ACCENT);
      assert.equal(await styleOf(page.locator(".editor-toolbar .counts"), "font-size"), "11px");
      t.diagnostic(`screenshot: ${await shot(page, "editor-typed")}`);
      assertClean(page);
      await page.close();
    },
  );

  test("a file with CR LF line ends is written with LF once edited", { timeout: 30_000 }, async () => {
    const page = await editorPage(browser, server);
    const content = await openEditor(page, server, "crlf.md");
    await content.click();
    await page.keyboard.press("Control+End");
    await page.keyboard.type("three");
    await page.keyboard.press("Control+s");
    await toast(page, "success", "已保存");
    assert.equal(readFileSync(join(server.workspace, "crlf.md"), "utf8"), "one\ntwo\nthree");
    assertClean(page);
    await page.close();
  });

  test("a failed save says so and keeps the tab modified", { timeout: 30_000 }, async () => {
    writeTree(server.workspace, { "gone/doomed.md": "x" });
    const page = await editorPage(browser, server);
    await row(page, join(server.workspace, "gone")).click();
    const content = await openEditor(page, server, "gone/doomed.md");
    // A folder takes the file's place under the open tab, so the write must fail.
    rmSync(join(server.workspace, "gone/doomed.md"));
    mkdirSync(join(server.workspace, "gone/doomed.md"));
    await content.click();
    await page.keyboard.type("y");
    await page.keyboard.press("Control+s");
    await page.locator(".toast.error", { hasText: /^保存失败: / }).waitFor();
    await page.locator(".tab.active .tab-close.modified").waitFor();
    await page.close();
  });
});

test(
  "preview and outline share the split pane; an outline entry moves the cursor to its heading",
  { timeout: 30_000 },
  async (t) => {
    const page = await editorPage(browser, server);
    await openEditor(page, server, "long.md");
    await toolbarButton(page, "预览 (Ctrl+P)").click();
    await toolbarButton(page, "大纲").click();
    const entry = page.locator('[data-testid="outline"] .entry', { hasText: "Two" });
    await entry.waitFor();
    await page.locator('[data-testid="preview"] h2').waitFor();
    const width = async (selector) => (await page.locator(selector).boundingBox()).width;
    assert.equal(await width('[data-testid="outline"]'), 250);
    assert.ok(Math.abs((await width(".text-pane")) - (await width(".preview-pane-box"))) <= 1);
    await entry.click();
    await page.locator(".cm-activeLine", { hasText: "## Two" }).waitFor();
    assert.equal(await styleOf(page.locator(".cm-emphasis-italic"), "color"), "rgb(102, 217, 239)");
    assert.equal(await styleOf(page.locator(".cm-emphasis-bold-italic"), "color"), "rgb(255, 122, 182)");
    t.diagnostic(`screenshot: ${await shot(page, "editor-preview-outline")}`);
    // Both switches are view settings: put them back for the other tests.
    await toolbarButton(page, "预览 (Ctrl+P)").click();
    await toolbarButton(page, "大纲").click();
    assertClean(page);
    await page.close();
  },
);

// Headless Chromium asks only when the page navigates away, so leaving is a reload here.
test("leaving the page while a tab is modified asks first", { timeout: 30_000 }, async () => {
  const page = await editorPage(browser, server);
  const content = await openEditor(page, server, "notes.md");
  await content.click();
  await page.keyboard.type("unsaved");
  await page.locator(".tab.active .tab-close.modified").waitFor();
  const asked = page.waitForEvent("dialog");
  const leaving = page.reload({ timeout: 3000 }).catch(() => "stayed");
  const dialog = await asked;
  assert.equal(dialog.type(), "beforeunload");
  await dialog.dismiss();
  assert.equal(await leaving, "stayed");
  await page.locator(".tab.active .tab-close.modified").waitFor();
  // Saved, the page leaves without a question.
  page.once("dialog", (d) => assert.fail(`asked again: ${d.type()}`));
  await page.keyboard.press("Control+s");
  await toast(page, "success", "已保存");
  await page.reload();
  // The tab comes back, saved.
  await page.locator(".tab.active", { hasText: "notes.md" }).waitFor();
  assert.equal(await page.locator(".tab-close.modified").count(), 0);
  assertClean(page);
  await page.close();
});
