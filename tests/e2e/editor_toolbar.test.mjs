// The editor's toolbar and keys in Chromium against `penvara --serve`: the groups with their labels,
// tooltips and colours, zoom limits, emphasis and mathematics commands, Tab and list continuation, Ctrl+P
// and Ctrl+W.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "./runner.mjs";
import { launchBrowser, startServer, stopServer } from "./support.mjs";
import { counts, editorPage, editorText, openEditor, toolbarButton, until } from "./editor_page.mjs";
import { assertClean, gradientPng, row, shot, styleOf, toast, writeTree } from "./workspace_page.mjs";

let browser;
let server;
before(async () => {
  browser = await launchBrowser();
  server = await startServer();
  writeTree(server.workspace, { "notes.md": "# Notes\n\nfirst line\n", "keys.md": "keys\n", "pic.png": gradientPng() });
});
after(async () => {
  await browser?.close();
  if (server) await stopServer(server);
});

describe("toolbar and keys", () => {
  test(
    "zoom stops at 10 and 32, starts at 14 in a new editor and stays with its tab",
    { timeout: 30_000 },
    async (t) => {
      const page = await editorPage(browser, server);
      const content = await openEditor(page, server, "notes.md");
      const fontSize = () => styleOf(content, "font-size");
      assert.equal(await fontSize(), "14px");
      for (let i = 0; i < 4; i++) await toolbarButton(page, "减小字体").click();
      assert.equal(await fontSize(), "10px");
      assert.equal((await counts(page)).at(-1), "字号 10");
      for (let i = 0; i < 12; i++) await toolbarButton(page, "增大字体").click();
      assert.equal(await fontSize(), "32px");
      assert.equal((await counts(page)).at(-1), "字号 32");
      t.diagnostic(`screenshot: ${await shot(page, "editor-zoom-32")}`);
      await row(page, join(server.workspace, "pic.png")).click();
      await page.locator(".image-viewer img").waitFor();
      const other = await openEditor(page, server, "keys.md");
      assert.equal(await styleOf(other, "font-size"), "14px");
      await openEditor(page, server, "notes.md");
      assert.equal(await fontSize(), "32px");
      assertClean(page);
      await page.close();
    },
  );

  test("the toolbar shows its groups with the given labels, tooltips and colours", { timeout: 30_000 }, async () => {
    const page = await editorPage(browser, server);
    await openEditor(page, server, "notes.md");
    const titles = await page.locator(".editor-toolbar button").evaluateAll((all) => all.map((b) => b.title));
    assert.deepEqual(titles, [
      "保存 (Ctrl+S)",
      "减小字体",
      "增大字体",
      "斜体",
      "加粗",
      "加粗斜体",
      "插入表格",
      "插入图片",
      "转换数学公式",
      "格式化交叉引用",
      "启动 P2T 服务",
      "预览 (Ctrl+P)",
      "大纲",
      "导出 Docx",
      "导出 HTML",
    ]);
    assert.equal(await page.locator(".editor-toolbar .divider").count(), 6);
    assert.equal(await styleOf(toolbarButton(page, "斜体"), "color"), "rgb(102, 217, 239)");
    assert.equal(await styleOf(toolbarButton(page, "加粗"), "color"), "rgb(255, 209, 102)");
    assert.equal(await styleOf(toolbarButton(page, "加粗斜体"), "color"), "rgb(255, 122, 182)");
    assert.equal(await toolbarButton(page, "启动 P2T 服务").locator('svg[data-icon="plug"]').count(), 1);
    assertClean(page);
    await page.close();
  });

  test("emphasis, mathematics delimiters and their colours", { timeout: 30_000 }, async () => {
    const page = await editorPage(browser, server);
    const content = await openEditor(page, server, "notes.md");
    await content.click();
    await page.keyboard.press("Control+End");
    await toolbarButton(page, "加粗").click();
    await page.keyboard.type("word");
    await page.keyboard.press("End");
    await page.keyboard.type(" \\( x^2 \\) and \\( f(x) \\)");
    await toolbarButton(page, "转换数学公式").click();
    await toast(page, "success", "数学公式语法已转换");
    assert.ok((await editorText(page)).endsWith("**word** $x^2$ and \\( f(x) \\)"));
    assert.equal(await styleOf(page.locator(".cm-emphasis-bold"), "color"), "rgb(255, 209, 102)");
    // One undo step brings the delimiters back.
    await page.keyboard.press("Control+z");
    assert.ok((await editorText(page)).endsWith("**word** \\( x^2 \\) and \\( f(x) \\)"));
    assertClean(page);
    await page.close();
  });

  test(
    "Tab indents by two spaces, Shift+Tab takes them back; Enter continues a list",
    { timeout: 30_000 },
    async () => {
      const page = await editorPage(browser, server);
      const content = await openEditor(page, server, "keys.md");
      await content.click();
      await page.keyboard.press("Control+End");
      await page.keyboard.type("- first");
      await page.keyboard.press("Enter");
      await page.keyboard.type("second");
      await page.keyboard.press("Tab");
      assert.ok((await editorText(page)).endsWith("- first\n  - second"), await editorText(page));
      await page.keyboard.press("Shift+Tab");
      assert.ok((await editorText(page)).endsWith("- first\n- second"), await editorText(page));
      assertClean(page);
      await page.close();
    },
  );

  test(
    "Ctrl+P switches the preview and saves the setting; Ctrl+W asks before closing a modified tab",
    { timeout: 30_000 },
    async () => {
      const page = await editorPage(browser, server);
      const content = await openEditor(page, server, "keys.md");
      await content.click();
      await page.keyboard.press("Control+p");
      await page.locator('.editor-toolbar button.active[title="预览 (Ctrl+P)"]').waitFor();
      await page.locator(".preview-pane-box").waitFor();
      const settings = () => JSON.parse(readFileSync(join(server.home, ".tolvex", "penvara.json"), "utf8"));
      await until(() => settings().showPreview === true);
      await page.keyboard.press("Control+p");
      await page.locator(".preview-pane-box").waitFor({ state: "detached" });
      await until(() => settings().showPreview === false);
      await page.keyboard.type("z");
      await page.locator(".tab.active .tab-close.modified").waitFor();
      await page.keyboard.press("Control+w");
      await page.getByRole("alertdialog").getByRole("button", { name: "不保存" }).click();
      await page.locator(".tab").first().waitFor({ state: "detached" });
      assertClean(page);
      await page.close();
    },
  );
});
