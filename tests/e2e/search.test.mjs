// The search view's content mode in the real page against `penvara --serve`: typing finds hits grouped by
// file with their folders, a hit opens its file (or its tab) with the editor on the line and the match
// selected, options and a bad expression, and the folder beside name results.
import assert from "node:assert/strict";
import { after, before, describe, test } from "./runner.mjs";
import { launchBrowser, startServer } from "./support.mjs";
import { assertClean, openWorkspacePage, shot, writeTree } from "./workspace_page.mjs";

let browser;
before(async () => (browser = await launchBrowser()));
after(async () => browser?.close());

describe("content search", () => {
  let server;
  before(async () => {
    server = await startServer();
    writeTree(server.workspace, {
      "notes/2024/meeting.md": "# Meeting\n\nWe met at the Café Zephyr.\n",
      "other/meeting.md": "nothing here\nzephyr again, zephyrs too\n",
      // The hit lies far below the first screen, so the editor has to scroll to it.
      "top.md": "filler line\n".repeat(120) + "the ZEPHYR line\n" + "filler line\n".repeat(40),
      "node_modules/skipped.md": "zephyr\n",
      "plain.txt": "zephyr\n",
    });
  });
  after(async () => server?.stop());

  async function searchPage(mode) {
    const page = await openWorkspacePage(browser, server);
    await page.getByRole("button", { name: "搜索", exact: true }).click();
    await page.getByRole("radio", { name: mode }).click();
    return page;
  }

  const groups = (page) => page.getByTestId("search-results").locator(".file-group");
  const count = (page) => page.getByTestId("search-count");

  /** The selected text of the editor once it has the focus. */
  async function selectedText(page, expected) {
    await page.waitForFunction((text) => document.getSelection()?.toString() === text, expected);
  }

  /** Where the selection starts within its line, in characters. */
  function selectionColumn(page) {
    return page.evaluate(() => {
      const selection = document.getSelection();
      const before = document.createRange();
      before.setStart(selection.anchorNode.parentElement.closest(".cm-line"), 0);
      before.setEnd(selection.anchorNode, selection.anchorOffset);
      return before.toString().length;
    });
  }

  test(
    "hits come grouped by file with folders, and a click selects the match in its file",
    { timeout: 60_000 },
    async (t) => {
      const page = await searchPage("内容");
      await page.getByPlaceholder("输入要搜索的文本...").fill("zephyr");
      await count(page).filter({ hasText: "4 个结果，位于 3 个文件中" }).waitFor();
      const shown = await groups(page).evaluateAll((nodes) =>
        nodes.map((n) => [
          n.querySelector(".name").textContent,
          n.querySelector(".folder")?.textContent ?? "",
          [...n.querySelectorAll(".hit mark")].map((m) => m.textContent),
        ]),
      );
      assert.deepEqual(shown, [
        ["meeting.md", "notes/2024", ["Zephyr"]],
        ["meeting.md", "other", ["zephyr", "zephyr"]],
        ["top.md", "", ["ZEPHYR"]],
      ]);
      t.diagnostic(`screenshot: ${await shot(page, "content-search")}`);

      await groups(page).nth(2).locator(".hit").click();
      await page.locator(".tab.active", { hasText: "top.md" }).waitFor();
      await selectedText(page, "ZEPHYR");
      const line = page.locator(".cm-activeLine", { hasText: "the ZEPHYR line" });
      assert.ok(await line.isVisible());
      const box = await line.boundingBox();
      const scroller = await page.locator(".cm-scroller").boundingBox();
      assert.ok(box.y >= scroller.y && box.y + box.height <= scroller.y + scroller.height, "the line is in view");

      // Another file, then back to the open tab: it is switched to, not opened twice.
      await groups(page).nth(1).locator(".hit").nth(1).click();
      await page.locator(".tab.active", { hasText: "meeting.md" }).waitFor();
      await selectedText(page, "zephyr");
      assert.equal(await page.locator(".cm-activeLine").textContent(), "zephyr again, zephyrs too");
      assert.equal(await selectionColumn(page), 14);
      await groups(page).nth(2).locator(".hit").click();
      await page.locator(".tab.active", { hasText: "top.md" }).waitFor();
      await selectedText(page, "ZEPHYR");
      assert.equal(await page.locator(".tab").count(), 2);
      assertClean(page);
      await page.close();
    },
  );

  test("options narrow the hits and an invalid expression is reported", { timeout: 60_000 }, async () => {
    const page = await searchPage("内容");
    const input = page.getByPlaceholder("输入要搜索的文本...");
    await input.fill("zephyr");
    await count(page).filter({ hasText: "4 个结果" }).waitFor();
    await page.getByRole("button", { name: "区分大小写" }).click();
    await count(page).filter({ hasText: "2 个结果，位于 1 个文件中" }).waitFor();
    await page.getByRole("button", { name: "全字匹配" }).click();
    await count(page).filter({ hasText: "1 个结果，位于 1 个文件中" }).waitFor();

    await page.getByRole("button", { name: "使用正则表达式" }).click();
    await input.fill("zephyr(");
    await page.getByRole("alert").filter({ hasText: "invalid regular expression: missing ): zephyr(" }).waitFor();
    await input.fill("^zephyr \\w+");
    await count(page).filter({ hasText: "1 个结果，位于 1 个文件中" }).waitFor();
    assert.equal(await groups(page).locator("mark").textContent(), "zephyr again");

    await input.fill("no such words");
    await page.locator(".note", { hasText: "没有找到匹配项。" }).waitFor();
    assertClean(page);
    await page.close();
  });

  test("name results show their folder", { timeout: 30_000 }, async () => {
    const page = await searchPage("名称");
    await page.getByPlaceholder("输入文件名关键词...").fill("meeting");
    const results = page.getByTestId("search-results").locator(".result");
    await results.nth(1).waitFor();
    assert.deepEqual(await results.locator(".folder").allTextContents(), ["notes/2024", "other"]);
    assertClean(page);
    await page.close();
  });
});
