// Tabs never lose the user's text, in the real page against `penvara --serve`: every way of closing a
// modified tab asks (save, don't save, cancel), renamed, moved and deleted files keep their tabs true,
// each tab's editor comes back as it was left, and the open tabs come back after a restart.
import assert from "node:assert/strict";
import { existsSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { basename, join } from "node:path";
import { after, before, describe, test } from "./runner.mjs";
import { launchBrowser, startServer, stopServer } from "./support.mjs";
import { editorText, openEditor, until } from "./editor_page.mjs";
import { answerNext, assertClean, openWorkspacePage, row, toast, writeTree } from "./workspace_page.mjs";

let browser;
before(async () => (browser = await launchBrowser()));
after(async () => browser?.close());

const tab = (page, name) =>
  page.locator(".tab", { has: page.locator(".tab-name", { hasText: new RegExp(`^${name}$`) }) });
const tabNames = (page) => page.locator(".tab .tab-name").allTextContents();
const activeTab = (page) => page.locator(".tab.active .tab-name").textContent();
const question = (page, name) =>
  page.getByRole("alertdialog").filter({ hasText: `"${name}"有未保存的修改，是否保存？` });
const read = (path) => readFileSync(path, "utf8");

/** Opens a file's tab (its path inside the workspace) and types at the end; the tab shows its modified dot. */
async function edit(page, server, relative, text) {
  const content = await openEditor(page, server, relative);
  await content.click();
  await page.keyboard.press("Control+End");
  await page.keyboard.type(text);
  await tab(page, basename(relative)).locator(".tab-close.modified").waitFor();
}

/** Answers the close question about a tab by a button's label, or by the Escape key. */
async function answer(page, name, label) {
  const asked = question(page, name);
  await asked.waitFor();
  if (label === "Escape") await page.keyboard.press("Escape");
  else await asked.getByRole("button", { name: label, exact: true }).click();
}

async function noQuestion(page) {
  await page.getByRole("alertdialog").waitFor({ state: "detached" });
}

async function chooseInTabMenu(page, name, label) {
  await tab(page, name).click({ button: "right" });
  await page.getByRole("menu").getByRole("menuitem", { name: label, exact: true }).click();
}

async function chooseInTreeMenu(page, path, label) {
  await row(page, path).click({ button: "right" });
  await page
    .getByRole("menu")
    .getByRole("menuitem", { name: new RegExp(`${label}$`) })
    .click();
}

describe("closing a modified tab", () => {
  let server;
  const ws = () => server.workspace;
  before(async () => {
    server = await startServer();
    const names = [
      ...[...Array(16).keys()].map((i) => `f${i}.md`),
      "m1.md",
      "m2.md",
      "m3.md",
      "m4.md",
      "m5.md",
      "broken.md",
    ];
    writeTree(server.workspace, Object.fromEntries(names.map((name) => [name, "disk\n"])));
  });
  after(async () => server && stopServer(server));

  const closers = {
    "the close button": async (page, name) => {
      await tab(page, name).hover();
      await tab(page, name).getByRole("button", { name: "关闭" }).click();
    },
    "the middle button": (page, name) => tab(page, name).click({ button: "middle" }),
    "the menu entry 关闭": (page, name) => chooseInTabMenu(page, name, "关闭"),
    "Ctrl+W": (page) => page.keyboard.press("Control+w"),
  };

  test(
    "every way of closing asks; save writes, don't save discards, cancel and Escape keep the tab",
    { timeout: 60_000 },
    async () => {
      const page = await openWorkspacePage(browser, server);
      let n = 0;
      for (const [how, close] of Object.entries(closers)) {
        for (const label of ["保存", "不保存", "取消", "Escape"]) {
          const name = `f${n++}.md`;
          const path = join(ws(), name);
          const context = `${how}, answered ${label}`;
          await edit(page, server, name, " edit");
          await close(page, name);
          if (label === "保存") {
            // Cancel is the default: it has the focus, so Enter would keep the tab.
            await question(page, name).waitFor();
            assert.equal(await page.evaluate(() => document.activeElement?.textContent), "取消", context);
          }
          await answer(page, name, label);
          await noQuestion(page);
          const kept = label === "取消" || label === "Escape";
          if (kept) {
            await tab(page, name).locator(".tab-close.modified").waitFor();
            assert.equal(await editorText(page), "disk\n edit", context);
          } else {
            await tab(page, name).waitFor({ state: "detached" });
          }
          assert.equal(read(path), label === "保存" ? "disk\n edit" : "disk\n", context);
          if (kept) {
            // The kept tab closes for good without its edits.
            await closers["the middle button"](page, name);
            await answer(page, name, "不保存");
            await tab(page, name).waitFor({ state: "detached" });
          }
        }
      }
      assertClean(page);
      await page.close();
    },
  );

  test("keystrokes not yet handed to the tab still count: an immediate Ctrl+W asks", async () => {
    const page = await openWorkspacePage(browser, server);
    await (await openEditor(page, server, "f0.md")).click();
    await page.keyboard.type("!");
    await page.keyboard.press("Control+w");
    await answer(page, "f0.md", "保存");
    await tab(page, "f0.md").waitFor({ state: "detached" });
    await until(() => read(join(ws(), "f0.md")).includes("!"));
    assertClean(page);
    await page.close();
  });

  test(
    "the tab menu asks about each modified tab in turn and stops where the user cancels",
    { timeout: 45_000 },
    async () => {
      const page = await openWorkspacePage(browser, server);
      const open = async (...names) => {
        for (const name of names) await openEditor(page, server, name);
      };
      await open("m1.md", "m2.md", "m3.md", "m4.md");
      await edit(page, server, "m2.md", " two");
      await edit(page, server, "m4.md", " four");

      // All: f2 is discarded, f4 cancelled; the unchanged tabs before it went without a question.
      await chooseInTabMenu(page, "m1.md", "关闭所有标签页");
      await answer(page, "m2.md", "不保存");
      await answer(page, "m4.md", "取消");
      await noQuestion(page);
      assert.deepEqual(await tabNames(page), ["m4.md"]);
      assert.equal(read(join(ws(), "m2.md")), "disk\n");

      // Others: f2 (changed again) is saved, f4 (still changed) stays at a cancel, f3 before it is closed.
      await open("m2.md", "m3.md");
      await edit(page, server, "m2.md", " again");
      await chooseInTabMenu(page, "m3.md", "关闭其他标签页");
      await answer(page, "m4.md", "取消");
      await noQuestion(page);
      assert.deepEqual(await tabNames(page), ["m4.md", "m2.md", "m3.md"]);
      await chooseInTabMenu(page, "m3.md", "关闭其他标签页");
      await answer(page, "m4.md", "不保存");
      await answer(page, "m2.md", "保存");
      await tab(page, "m2.md").waitFor({ state: "detached" });
      assert.deepEqual(await tabNames(page), ["m3.md"]);
      assert.equal(await activeTab(page), "m3.md");
      assert.equal(read(join(ws(), "m2.md")), "disk\n again");
      assert.equal(read(join(ws(), "m4.md")), "disk\n");

      // Right: the modified tab to the right is asked about; saving closes it.
      await open("m5.md");
      await edit(page, server, "m5.md", " five");
      await chooseInTabMenu(page, "m3.md", "关闭右侧标签页");
      await answer(page, "m5.md", "保存");
      await tab(page, "m5.md").waitFor({ state: "detached" });
      assert.deepEqual(await tabNames(page), ["m3.md"]);
      assert.equal(read(join(ws(), "m5.md")), "disk\n five");
      assertClean(page);
      await page.close();
    },
  );

  test("a save that fails keeps the tab with its text", async () => {
    const page = await openWorkspacePage(browser, server);
    await edit(page, server, "broken.md", " lost?");
    // A folder where the file was: writing it fails.
    rmSync(join(ws(), "broken.md"));
    writeTree(ws(), { "broken.md/": "" });
    await tab(page, "broken.md").hover();
    await tab(page, "broken.md").getByRole("button", { name: "关闭" }).click();
    await answer(page, "broken.md", "保存");
    await toast(page, "error", "保存失败");
    assert.deepEqual(await tabNames(page), ["broken.md"]);
    assert.equal(await editorText(page), "disk\n lost?");
    await tab(page, "broken.md").locator(".tab-close.modified").waitFor();
    assertClean(page);
    await page.close();
  });
});

describe("renaming, moving and deleting open files", () => {
  let server;
  const ws = () => server.workspace;
  before(async () => {
    server = await startServer();
    writeTree(server.workspace, {
      "plan.md": "plan\n",
      "wander.md": "wander\n",
      "doomed.md": "doomed\n",
      "box/inside.md": "inside\n",
      "shelf/here.md": "here\n",
    });
  });
  after(async () => server && stopServer(server));

  /** Saves the active tab with Ctrl+S and waits until it is marked saved. */
  async function save(page, name) {
    await page.locator(".cm-content").click();
    await page.keyboard.press("Control+s");
    await tab(page, name).locator(".tab-close.modified").waitFor({ state: "detached" });
  }

  test(
    "a renamed or dragged file takes its tab and edits along; saving never brings the old file back",
    { timeout: 45_000 },
    async () => {
      const page = await openWorkspacePage(browser, server);
      await edit(page, server, "plan.md", " edited");
      const renamed = answerNext(page, "plan.txt");
      await chooseInTreeMenu(page, join(ws(), "plan.md"), "重命名");
      await renamed;
      await tab(page, "plan.txt").waitFor();
      assert.equal(await tab(page, "plan.txt").getAttribute("title"), join(ws(), "plan.txt"));
      // Now plain text: the Markdown toolbar is gone, the edits are not.
      await page.locator(".editor-toolbar").waitFor({ state: "detached" });
      assert.equal(await editorText(page), "plan\n edited");
      await save(page, "plan.txt");
      assert.equal(read(join(ws(), "plan.txt")), "plan\n edited");
      assert.ok(!existsSync(join(ws(), "plan.md")));

      await edit(page, server, "wander.md", " moved");
      await row(page, join(ws(), "wander.md")).dragTo(row(page, join(ws(), "shelf")));
      await toast(page, "success", "已移动到 shelf");
      assert.equal(await tab(page, "wander.md").getAttribute("title"), join(ws(), "shelf", "wander.md"));
      await save(page, "wander.md");
      assert.equal(read(join(ws(), "shelf", "wander.md")), "wander\n moved");
      assert.ok(!existsSync(join(ws(), "wander.md")));

      // A renamed folder takes the tabs of the files inside it.
      await row(page, join(ws(), "box")).click();
      await edit(page, server, "box/inside.md", " boxed");
      const folder = answerNext(page, "crate");
      await chooseInTreeMenu(page, join(ws(), "box"), "重命名");
      await folder;
      await until(
        async () => (await tab(page, "inside.md").getAttribute("title")) === join(ws(), "crate", "inside.md"),
      );
      await save(page, "inside.md");
      assert.equal(read(join(ws(), "crate", "inside.md")), "inside\n boxed");
      assert.ok(!existsSync(join(ws(), "box")));
      assertClean(page);
      await page.close();
    },
  );

  test("a deleted open file keeps its text in the tab, unsaved, until a save writes it again", async () => {
    const page = await openWorkspacePage(browser, server);
    await openEditor(page, server, "doomed.md");
    const confirmed = answerNext(page, "");
    await chooseInTreeMenu(page, join(ws(), "doomed.md"), "删除");
    await confirmed;
    await toast(page, "warning", "文件已删除，标签页中的内容尚未保存：doomed.md");
    assert.ok(!existsSync(join(ws(), "doomed.md")));
    await tab(page, "doomed.md").locator(".tab-close.modified").waitFor();
    assert.equal(await editorText(page), "doomed\n");
    await save(page, "doomed.md");
    assert.equal(read(join(ws(), "doomed.md")), "doomed\n");
    assertClean(page);
    await page.close();
  });
});

/** The text of the line at the top of the editor's visible part. */
const topLine = (page) =>
  page.locator(".cm-scroller").evaluate((el) => {
    const box = el.getBoundingClientRect();
    return document.elementFromPoint(box.left + box.width / 2, box.top + 8)?.closest(".cm-line")?.textContent;
  });

describe("switching tabs", () => {
  let server;
  before(async () => {
    server = await startServer();
    const long = Array.from({ length: 200 }, (_, i) => `line ${i}`).join("\n");
    writeTree(server.workspace, {
      "first.md": "# Head\nbody\n\n# Next\n",
      "second.md": `${long}\n`,
      "third.txt": "three\n",
    });
  });
  after(async () => server && stopServer(server));

  test(
    "each tab comes back with its undo history, selection, folds, scroll position and zoom",
    { timeout: 45_000 },
    async () => {
      const page = await openWorkspacePage(browser, server);
      const content = await openEditor(page, server, "first.md");
      await page.getByTitle("增大字体").click();
      const zoom = await page.locator(".editor-toolbar .counts span", { hasText: "字号" }).textContent();
      await content.click();
      await page.keyboard.press("Control+End");
      await page.keyboard.type("typed");
      await page.keyboard.press("Shift+Home");
      const selected = page.locator(".editor-toolbar .counts .selected", { hasText: "选中 5" });
      await selected.waitFor();
      await page.locator('.cm-foldGutter [title="Fold line"]').first().click();
      await page.locator(".cm-foldPlaceholder").waitFor();

      await openEditor(page, server, "second.md");
      await page.locator(".cm-scroller").evaluate((el) => (el.scrollTop = 1500));
      await page
        .locator(".cm-line", { hasText: /^line 9\d$/ })
        .first()
        .waitFor();
      const top = await topLine(page);
      assert.match(top, /^line [1-9]\d+$/);
      await openEditor(page, server, "third.txt");
      assert.equal(await page.locator(".cm-foldPlaceholder").count(), 0);

      await tab(page, "second.md").click();
      await until(async () => (await topLine(page)) === top);

      await tab(page, "first.md").click();
      await page.locator(".cm-foldPlaceholder").waitFor();
      assert.equal(await page.locator(".editor-toolbar .counts span", { hasText: "字号" }).textContent(), zoom);
      // The selection is the typed word: typing replaces it; undo twice brings back the text as opened.
      await selected.waitFor();
      await page.keyboard.type("X");
      await until(async () => (await editorText(page)).endsWith("X"));
      await page.keyboard.press("Control+z");
      await page.keyboard.press("Control+z");
      await until(async () => !(await editorText(page)).includes("typed"));
      assertClean(page);
      await page.close();
    },
  );
});

describe("restarting", () => {
  test(
    "the open tabs come back, the active one active, each at its cursor; a vanished file is skipped with a notice",
    { timeout: 60_000 },
    async () => {
      let server = await startServer({
        prepare: (ws) => writeTree(ws, { "alpha.md": "alpha line\n", "beta.txt": "beta\n", "gamma.md": "gamma\n" }),
      });
      const context = await browser.newContext({ viewport: { width: 1100, height: 700 } });
      try {
        let page = await openWorkspacePage(context, server);
        await openEditor(page, server, "alpha.md");
        await page.locator(".cm-content").click();
        await page.keyboard.press("Control+Home");
        for (let i = 0; i < 5; i++) await page.keyboard.press("ArrowRight");
        await openEditor(page, server, "gamma.md");
        await openEditor(page, server, "beta.txt");
        const stored = () => page.evaluate(() => JSON.parse(localStorage.getItem("penvara.openTabs") ?? "null"));
        const want = ["alpha.md", "gamma.md", "beta.txt"].map((n) => join(server.workspace, n));
        await until(async () => JSON.stringify((await stored())?.tabs.map((t) => t.path)) === JSON.stringify(want));
        assert.equal((await stored()).tabs[0].cursor, 5);
        await page.close();

        const { port, home, workspace } = server;
        await stopServer(server, { keepFolders: true });
        rmSync(join(workspace, "gamma.md"));
        writeFileSync(join(workspace, "alpha.md"), "alpha line changed on disk\n");
        server = await startServer({ port, home, workspace });

        page = await openWorkspacePage(context, server);
        await toast(page, "warning", "上次打开的文件已不存在，未恢复：gamma.md");
        assert.deepEqual(await tabNames(page), ["alpha.md", "beta.txt"]);
        assert.equal(await activeTab(page), "beta.txt");
        await tab(page, "alpha.md").click();
        await page.locator(".cm-content", { hasText: "changed on disk" }).waitFor();
        await page.keyboard.type("|");
        await until(async () => (await editorText(page)).startsWith("alpha|"));
        assertClean(page);
        await page.close();
      } finally {
        await context.close();
        await stopServer(server);
      }
    },
  );
});
