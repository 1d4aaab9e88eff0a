// The explorer and the file search in the real page against `penvara --serve`: what the tree lists in
// either mode, opening files by kind, every context-menu and toolbar action with its questions,
// notifications and refreshes, moves by drag and drop, and the search limits.
import assert from "node:assert/strict";
import { chmodSync, existsSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { basename, join } from "node:path";
import { after, before, describe, test } from "./runner.mjs";
import { launchBrowser, startServer, tempDir } from "./support.mjs";
import { until } from "./editor_page.mjs";
import {
  ACCENT,
  answerNext,
  assertClean,
  dropped,
  expectTree,
  gradientPng,
  openWorkspacePage,
  row,
  shot,
  styleOf,
  toast,
  treeNames,
  writeTree,
} from "./workspace_page.mjs";

let browser;
before(async () => (browser = await launchBrowser()));
after(async () => browser?.close());

/** A toolbar button of the workspace bar; the toolbar shows only while the pointer is over the bar. */
async function toolbarButton(page, title) {
  await page.locator(".workspace-bar").hover();
  return page.locator(".workspace-bar .toolbar").getByTitle(title, { exact: true });
}

function settingsFile(server) {
  return JSON.parse(readFileSync(join(server.home, ".tolvex", "penvara.json"), "utf8"));
}

/** Right-clicks an entry and chooses a menu item by its label. */
async function chooseInMenu(page, path, label) {
  await row(page, path).click({ button: "right" });
  await page
    .getByRole("menu")
    .getByRole("menuitem", { name: new RegExp(`${label}$`) })
    .click();
}

describe("browsing", () => {
  let server;
  before(async () => {
    server = await startServer();
    writeTree(server.workspace, {
      "notes.md": "# Notes\n",
      "photo.png": gradientPng(),
      "data.txt": "plain",
      "tool.exe": "MZ",
      ".hidden.md": "hidden",
      Makefile: "all:\n",
      "report.pdf": "%PDF-1.4\n",
      "docs/guide/intro.md": "# Intro\n",
      "docs/logo.svg": '<svg xmlns="http://www.w3.org/2000/svg"/>',
      "docs/draft.txt": "draft",
      "scraps/todo.txt": "later",
      "empty/": "",
      "node_modules/pkg/readme.md": "skipped",
    });
  });
  after(async () => server?.stop());

  const allFiles = ["docs", "empty", "imgs", "scraps", "data.txt", "Makefile", "notes.md", "photo.png", "report.pdf"];
  const docMode = ["docs", "notes.md", "photo.png"];

  test("the tree lists the workspace and expands folders lazily", { timeout: 30_000 }, async (t) => {
    const page = await openWorkspacePage(browser, server);
    const ws = server.workspace;
    assert.deepEqual(await treeNames(page), allFiles);
    // Files that do not open as text are dimmed; a file without a dot opens as text.
    for (const [name, opacity] of [
      ["photo.png", "0.6"],
      ["report.pdf", "0.6"],
      ["Makefile", "1"],
      ["data.txt", "1"],
    ]) {
      assert.equal(await styleOf(row(page, join(ws, name)).locator(".name"), "opacity"), opacity, name);
    }
    assert.equal(await row(page, join(ws, "notes.md")).getAttribute("title"), join(ws, "notes.md"));

    await row(page, join(ws, "docs")).click();
    await row(page, join(ws, "docs/guide")).click();
    await row(page, join(ws, "docs/guide/intro.md")).waitFor();
    await row(page, join(ws, "empty")).click();
    await page.locator(".tree-note.empty", { hasText: "空文件夹" }).waitFor();
    assert.equal(await row(page, join(ws, "docs")).getAttribute("aria-expanded"), "true");
    // Rows are 22 px high with 13 px text, indented 16 px per level from 8 px.
    for (const [path, indent] of [
      ["docs", "8px"],
      ["docs/guide", "24px"],
      ["docs/guide/intro.md", "40px"],
    ]) {
      assert.equal(await styleOf(row(page, join(ws, path)), "padding-left"), indent, path);
    }
    const box = await row(page, join(ws, "docs/logo.svg")).boundingBox();
    assert.equal(box.height, 22);
    assert.equal(await styleOf(row(page, join(ws, "notes.md")), "font-size"), "13px");
    assert.deepEqual(await treeNames(page), [
      "docs",
      "guide",
      "intro.md",
      "draft.txt",
      "logo.svg",
      "empty",
      "imgs",
      "scraps",
      "data.txt",
      "Makefile",
      "notes.md",
      "photo.png",
      "report.pdf",
    ]);

    // Opening a file marks its row active.
    await row(page, join(ws, "docs/guide/intro.md")).click();
    await page.locator(".tab.active", { hasText: "intro.md" }).waitFor();
    assert.equal(await styleOf(row(page, join(ws, "docs/guide/intro.md")), "background-color"), "rgb(55, 55, 61)");
    t.diagnostic(`screenshot: ${await shot(page, "explorer-expanded")}`);

    // Collapse all closes every folder.
    await (await toolbarButton(page, "全部折叠")).click();
    await expectTree(page, allFiles);
    assertClean(page);
    await page.close();
  });

  test(
    "document mode lists Markdown, images and the folders leading to Markdown, and is kept",
    { timeout: 30_000 },
    async () => {
      const page = await openWorkspacePage(browser, server);
      const toolbar = page.locator(".workspace-bar .toolbar");
      assert.equal(await toolbar.isVisible(), false, "the toolbar shows only under the pointer");
      await (await toolbarButton(page, "文档模式 (仅 MD)")).click();
      const on = await toolbarButton(page, "显示所有文件");
      await expectTree(page, docMode);
      assert.equal(await styleOf(on, "color"), ACCENT);
      assert.equal(settingsFile(server).docMode, true);

      // The stored mode is the first listing's mode after a reload.
      await page.reload();
      await expectTree(page, docMode);
      await (await toolbarButton(page, "显示所有文件")).click();
      await toolbarButton(page, "文档模式 (仅 MD)");
      await expectTree(page, allFiles);
      assert.equal(settingsFile(server).docMode, false);
      assertClean(page);
      await page.close();
    },
  );

  test("switching modes keeps expanded folders and lists them again", { timeout: 30_000 }, async () => {
    const page = await openWorkspacePage(browser, server);
    const ws = server.workspace;
    await row(page, join(ws, "docs")).click();
    await row(page, join(ws, "docs/logo.svg")).waitFor();
    await (await toolbarButton(page, "文档模式 (仅 MD)")).click();
    await expectTree(page, ["docs", "guide", "logo.svg", "notes.md", "photo.png"]);
    await (await toolbarButton(page, "显示所有文件")).click();
    await expectTree(page, ["docs", "guide", "draft.txt", "logo.svg", ...allFiles.slice(1)]);
    assertClean(page);
    await page.close();
  });

  test("files open by kind: text is read, images are not, others do nothing", { timeout: 30_000 }, async () => {
    const page = await openWorkspacePage(browser, server);
    const ws = server.workspace;
    await row(page, join(ws, "notes.md")).click();
    await page.getByTestId("document-text").filter({ hasText: "# Notes" }).waitFor();
    await row(page, join(ws, "photo.png")).click();
    await page.locator(".image-viewer img").waitFor();
    assert.ok(await page.locator(".image-viewer img").evaluate((img) => img.naturalWidth === 96));
    await row(page, join(ws, "Makefile")).click();
    await page.getByTestId("document-text").filter({ hasText: "all:" }).waitFor();
    await row(page, join(ws, "report.pdf")).click();
    // Opening an open file only activates its tab.
    await row(page, join(ws, "notes.md")).click();
    await page.locator(".tab.active", { hasText: "notes.md" }).waitFor();
    assert.deepEqual(await page.locator(".tab .tab-name").allTextContents(), ["notes.md", "photo.png", "Makefile"]);
    assertClean(page);
    await page.close();
  });

  // Last in this group: it changes the server's workspace.
  test("the header button and the workspace bar open the folder dialog", { timeout: 30_000 }, async () => {
    const page = await openWorkspacePage(browser, server);
    const dialog = page.getByRole("dialog");
    const field = dialog.getByRole("textbox", { name: "路径" });
    assert.equal(await page.locator(".workspace-bar").getAttribute("title"), server.workspace);

    await page.locator(".explorer .view-header").getByRole("button", { name: "打开文件夹" }).click();
    await dialog.getByText("选择工作区文件夹").waitFor();
    await dialog.getByRole("button", { name: "取消" }).click();
    await dialog.waitFor({ state: "detached" });
    assert.equal(await page.locator(".workspace-bar .workspace-name").textContent(), basename(server.workspace));

    // From the keyboard: Enter on the bar; the chosen folder replaces the tree.
    await page.locator(".workspace-bar").focus();
    await page.keyboard.press("Enter");
    await dialog.getByRole("listbox").getByRole("option").first().waitFor();
    await field.fill(join(server.workspace, "docs"));
    await page.keyboard.press("Enter");
    await page.locator(".status-bar .workspace", { hasText: "docs" }).waitFor();
    await expectTree(page, ["guide", "draft.txt", "logo.svg"]);
    assertClean(page);
    await page.close();
  });
});

describe("entry actions", () => {
  let server;
  let revealLog;
  let fakeBin;
  before(async () => {
    // The desktop's file manager is out of reach here: no session bus, and a stand-in xdg-open that
    // writes down what it was asked to open.
    fakeBin = tempDir("bin");
    revealLog = join(fakeBin, "opened.log");
    writeFileSync(join(fakeBin, "xdg-open"), `#!/bin/sh\nprintf '%s\\n' "$1" >> '${revealLog}'\n`);
    chmodSync(join(fakeBin, "xdg-open"), 0o755);
    server = await startServer({
      env: { PATH: `${fakeBin}:${process.env.PATH}`, DBUS_SESSION_BUS_ADDRESS: "unix:path=/nonexistent/bus" },
    });
    writeTree(server.workspace, {
      "alpha/beta/deep.md": "# Deep\n",
      "alpha/a.md": "# A\n",
      "alpha/carried.md": "carried",
      "rename-me.md": "x",
      "doomed.md": "x",
      "trash/old.txt": "x",
      "keep.txt": "keep",
      "solo.md": "solo",
      "wanderer.md": "w",
      "zz-last.md": "z",
    });
  });
  after(async () => {
    await server?.stop();
    rmSync(fakeBin, { recursive: true, force: true });
  });

  const ws = () => server.workspace;

  /** The menu's entries top to bottom, separators as "---". */
  function menuShape(page) {
    return page
      .getByRole("menu")
      .evaluate((menu) =>
        [...menu.children].map((child) => (child.classList.contains("separator") ? "---" : child.textContent.trim())),
      );
  }

  test(
    "the menu offers what fits the entry, stays inside the window and closes outside",
    { timeout: 30_000 },
    async (t) => {
      const page = await openWorkspacePage(browser, server);
      await row(page, join(ws(), "alpha")).click({ button: "right" });
      assert.deepEqual(await menuShape(page), [
        "新建文件",
        "新建文件夹",
        "---",
        "重命名",
        "删除",
        "---",
        "在文件管理器中打开",
      ]);
      assert.equal(await styleOf(page.getByRole("menuitem", { name: "删除" }), "color"), "rgb(229, 83, 75)");
      await page.getByRole("menuitem", { name: "重命名" }).hover();
      assert.equal(
        await styleOf(page.getByRole("menuitem", { name: "重命名" }), "background-color"),
        "rgb(9, 71, 113)",
      );
      t.diagnostic(`screenshot: ${await shot(page, "context-menu")}`);

      // A right-click on the menu itself keeps it; one on another entry opens that entry's menu there.
      await page.getByRole("menu").click({ button: "right" });
      assert.equal(await page.getByRole("menu").count(), 1);
      const file = row(page, join(ws(), "keep.txt"));
      const fileBox = await file.boundingBox();
      await file.click({ button: "right", position: { x: 40, y: 10 } });
      assert.deepEqual(await menuShape(page), ["重命名", "删除", "---", "在文件管理器中打开"]);
      const menuBox = await page.getByRole("menu").boundingBox();
      assert.deepEqual([menuBox.x, menuBox.y], [fileBox.x + 40, fileBox.y + 10]);

      // Any click outside closes it; a right-click on empty tree space opens none.
      await page.locator(".main-area").click();
      await page.getByRole("menu").waitFor({ state: "detached" });
      await page.locator(".tree-container").click({ button: "right", position: { x: 100, y: 500 } });
      assert.equal(await page.getByRole("menu").count(), 0);
      assertClean(page);
      await page.close();
    },
  );

  test("near the window edges the menu moves left and up to stay 5 px inside", { timeout: 30_000 }, async () => {
    const page = await openWorkspacePage(browser, server, { viewport: { width: 420, height: 320 } });
    const last = row(page, join(ws(), "zz-last.md"));
    const box = await last.boundingBox();
    await last.click({ button: "right", position: { x: box.width - 4, y: 10 } });
    const menu = await page.getByRole("menu").boundingBox();
    assert.ok(menu.x < box.x + box.width - 4 && menu.y < box.y + 10, JSON.stringify({ menu, box }));
    assert.equal(Math.round(menu.x + menu.width), 420 - 5);
    assert.equal(Math.round(menu.y + menu.height), 320 - 5);
    assertClean(page);
    await page.close();
  });

  test("new file asks for a name; one without an extension becomes Markdown", { timeout: 30_000 }, async () => {
    const page = await openWorkspacePage(browser, server);
    const alpha = join(ws(), "alpha");

    let asked = answerNext(page, null);
    await chooseInMenu(page, alpha, "新建文件");
    assert.equal((await asked).message, "文件名:");
    assert.match((await asked).defaultValue, /^\d{10}\.md$/);
    assert.equal(await row(page, join(alpha, "a.md")).count(), 0, "a cancelled prompt changes nothing");

    asked = answerNext(page, "notes");
    await chooseInMenu(page, alpha, "新建文件");
    await asked;
    await toast(page, "success", "文件已创建");
    assert.ok(existsSync(join(alpha, "notes.md")));
    // The folder is expanded to show the new file, and the file is open.
    await row(page, join(alpha, "notes.md")).waitFor();
    await page.locator(".tab.active", { hasText: "notes.md" }).waitFor();
    assert.equal(await page.locator(".status-bar .badge").textContent(), "MD");
    assertClean(page);
    await page.close();
  });

  test("new folder is made in the folder without expanding it", { timeout: 30_000 }, async () => {
    const page = await openWorkspacePage(browser, server);
    const alpha = join(ws(), "alpha");
    const asked = answerNext(page, "made-here");
    await chooseInMenu(page, alpha, "新建文件夹");
    assert.equal((await asked).message, "文件夹名:");
    await toast(page, "success", "文件夹已创建");
    assert.ok(existsSync(join(alpha, "made-here")));
    assert.equal(await row(page, alpha).getAttribute("aria-expanded"), "false");
    // The listing was refreshed, so expanding shows the new folder.
    await row(page, alpha).click();
    await row(page, join(alpha, "made-here")).waitFor();
    assertClean(page);
    await page.close();
  });

  test("rename asks with the current name; unchanged or cancelled does nothing", { timeout: 30_000 }, async () => {
    const page = await openWorkspacePage(browser, server);
    const beta = join(ws(), "alpha/beta");
    await row(page, join(ws(), "alpha")).click();
    await row(page, beta).click();
    const deep = join(beta, "deep.md");

    for (const answer of [null, "deep.md"]) {
      const asked = answerNext(page, answer);
      await chooseInMenu(page, deep, "重命名");
      assert.deepEqual(await asked, { type: "prompt", message: "新名称:", defaultValue: "deep.md" });
    }
    assert.ok(existsSync(deep));
    assert.equal(await page.locator(".toast").count(), 0);

    const asked = answerNext(page, "deeper.md");
    await chooseInMenu(page, deep, "重命名");
    await asked;
    await toast(page, "success", "已重命名");
    assert.ok(!existsSync(deep) && existsSync(join(beta, "deeper.md")));
    await row(page, join(beta, "deeper.md")).waitFor();
    assert.equal(await row(page, deep).count(), 0);

    // A name that is taken fails with the backend's reason.
    const taken = answerNext(page, "solo.md");
    await chooseInMenu(page, join(ws(), "keep.txt"), "重命名");
    await taken;
    await toast(page, "error", "操作失败: ");
    assert.equal(readFileSync(join(ws(), "solo.md"), "utf8"), "solo");
    assertClean(page);
    await page.close();
  });

  test("delete asks with the entry name in quotes and moves it to the trash", { timeout: 30_000 }, async () => {
    const page = await openWorkspacePage(browser, server);
    const doomed = join(ws(), "doomed.md");
    let asked = answerNext(page, null);
    await chooseInMenu(page, doomed, "删除");
    assert.deepEqual(await asked, { type: "confirm", message: '确定将 "doomed.md" 移到回收站吗?', defaultValue: "" });
    assert.ok(existsSync(doomed));

    const questions = {
      "doomed.md": '确定将 "doomed.md" 移到回收站吗?',
      trash: '确定将文件夹 "trash" 及其中的所有内容移到回收站吗?',
    };
    for (const [name, question] of Object.entries(questions)) {
      const path = join(ws(), name);
      asked = answerNext(page, "");
      await chooseInMenu(page, path, "删除");
      assert.equal((await asked).message, question);
      await row(page, path).waitFor({ state: "detached" });
      assert.ok(!existsSync(path), path);
      assert.ok(existsSync(join(server.home, ".local/share/Trash/files", name)), name);
      assert.ok(existsSync(join(server.home, ".local/share/Trash/info", `${name}.trashinfo`)), name);
    }
    // Notifications stack up from 30 px above the bottom and 20 px from the right, the newest on top.
    const notes = page.locator(".toast.success", { hasText: "已移到回收站" });
    assert.equal(await notes.count(), 2);
    await notes.evaluateAll((all) => Promise.all(all.flatMap((n) => n.getAnimations().map((a) => a.finished))));
    const [older, newer] = [await notes.nth(0).boundingBox(), await notes.nth(1).boundingBox()];
    assert.deepEqual([older.x + older.width, older.y + older.height], [1100 - 20, 700 - 30]);
    assert.equal(older.y - (newer.y + newer.height), 8);
    for (const [property, value] of [
      ["background-color", "rgb(26, 127, 55)"],
      ["color", "rgb(255, 255, 255)"],
      ["font-size", "13px"],
    ]) {
      assert.equal(await styleOf(notes, property), value, property);
    }
    assertClean(page);
    await page.close();
  });

  test("open in file manager hands the containing folder to the desktop", { timeout: 30_000 }, async () => {
    const page = await openWorkspacePage(browser, server);
    await chooseInMenu(page, join(ws(), "alpha"), "在文件管理器中打开");
    await chooseInMenu(page, join(ws(), "solo.md"), "在文件管理器中打开");
    await until(() => existsSync(revealLog) && readFileSync(revealLog, "utf8").split("\n").length >= 3);
    assert.deepEqual(readFileSync(revealLog, "utf8").trim().split("\n"), [ws(), ws()]);
    assert.equal(await page.locator(".toast").count(), 0);
    assertClean(page);
    await page.close();
  });

  /** The file name the page gives a date-named file at the given time. */
  function dateName(time) {
    const two = (n) => String(n).padStart(2, "0");
    return `${two(time.getFullYear() % 100)}${two(time.getMonth() + 1)}${two(time.getDate())}${two(time.getHours())}${two(time.getMinutes())}.md`;
  }

  test(
    "the toolbar creates date-named files beside the active file, else in the workspace",
    { timeout: 30_000 },
    async () => {
      const page = await openWorkspacePage(browser, server);
      const alpha = join(ws(), "alpha");
      const before = Date.now();
      await (await toolbarButton(page, "新建文件 (日期格式)")).click();
      await toast(page, "success", "文件已创建");
      const name = await page.locator(".tab.active .tab-name").textContent();
      assert.ok([dateName(new Date(before)), dateName(new Date())].includes(name), name);
      assert.ok(existsSync(join(ws(), name)));
      await row(page, join(ws(), name)).waitFor();
      assert.equal(await page.locator(".status-bar .badge").textContent(), "MD");

      // With a file of alpha active, the next one lands in alpha.
      await row(page, alpha).click();
      await row(page, join(alpha, "a.md")).click();
      await page.locator(".tab.active", { hasText: "a.md" }).waitFor();
      await (await toolbarButton(page, "新建文件 (日期格式)")).click();
      await page.locator(".tab.active .tab-name", { hasText: /^\d{10}\.md$/ }).waitFor();
      const second = await page.locator(".tab.active").getAttribute("title");
      assert.equal(join(second, ".."), alpha);
      assert.equal(readFileSync(second, "utf8"), "");

      // A name that is already taken (this minute or, should the clock turn, the next) fails.
      writeFileSync(join(alpha, dateName(new Date(Date.now() + 60_000))), "");
      writeFileSync(join(alpha, dateName(new Date())), "");
      await (await toolbarButton(page, "新建文件 (日期格式)")).click();
      await toast(page, "error", "创建文件失败: file already exists: ");
      assertClean(page);
      await page.close();
    },
  );

  test("the toolbar makes folders, collapses and refreshes", { timeout: 30_000 }, async () => {
    const page = await openWorkspacePage(browser, server);
    const alpha = join(ws(), "alpha");
    const asked = answerNext(page, "from-toolbar");
    await (await toolbarButton(page, "新建文件夹")).click();
    assert.equal((await asked).message, "文件夹名:");
    await toast(page, "success", "文件夹已创建");
    await row(page, join(ws(), "from-toolbar")).waitFor();

    await row(page, alpha).click();
    await row(page, join(alpha, "beta")).click();
    // Made behind the page's back: shown only after a refresh, in the root and in open folders alike.
    writeFileSync(join(ws(), "outside.md"), "");
    writeFileSync(join(alpha, "beta", "outside-too.md"), "");
    await (await toolbarButton(page, "刷新")).click();
    await row(page, join(ws(), "outside.md")).waitFor();
    await row(page, join(alpha, "beta", "outside-too.md")).waitFor();

    await (await toolbarButton(page, "全部折叠")).click();
    await row(page, join(alpha, "beta")).waitFor({ state: "detached" });
    assert.equal(await row(page, alpha).getAttribute("aria-expanded"), "false");
    assertClean(page);
    await page.close();
  });

  test(
    "dragging moves entries into folders, and to the workspace from file rows and the bar",
    { timeout: 30_000 },
    async () => {
      const page = await openWorkspacePage(browser, server);
      const alpha = join(ws(), "alpha");
      await row(page, join(ws(), "wanderer.md")).dragTo(row(page, alpha));
      await toast(page, "success", "已移动到 alpha");
      assert.ok(existsSync(join(alpha, "wanderer.md")) && !existsSync(join(ws(), "wanderer.md")));
      await row(page, join(ws(), "wanderer.md")).waitFor({ state: "detached" });

      // Out of alpha again: dropped on a file row, then on the workspace bar.
      await row(page, alpha).click();
      await row(page, join(alpha, "wanderer.md")).dragTo(row(page, join(ws(), "keep.txt")));
      await row(page, join(ws(), "wanderer.md")).waitFor();
      assert.ok(!existsSync(join(alpha, "wanderer.md")));
      await row(page, join(alpha, "carried.md")).dragTo(page.locator(".workspace-bar"));
      await row(page, join(ws(), "carried.md")).waitFor();
      assert.ok(existsSync(join(ws(), "carried.md")));
      const workspaceName = ws().split("/").pop();
      assert.equal(await page.locator(".toast.success", { hasText: `已移动到 ${workspaceName}` }).count(), 2);

      // A root entry dropped on empty tree space is already where it would go.
      await dropped(page, () =>
        row(page, join(ws(), "keep.txt")).dragTo(page.locator(".tree-container"), {
          targetPosition: { x: 100, y: 500 },
        }),
      );
      assert.ok(existsSync(join(ws(), "keep.txt")));
      assert.equal(await page.locator(".toast").count(), 3);
      assertClean(page);
      await page.close();
    },
  );

  test("a folder dragged into its own subfolder stays", { timeout: 30_000 }, async () => {
    const page = await openWorkspacePage(browser, server);
    const alpha = join(ws(), "alpha");
    await row(page, alpha).click();
    await row(page, alpha).dragTo(row(page, join(alpha, "beta")));
    await toast(page, "error", "不能把文件夹移到它自己的子文件夹中");
    assert.equal(await page.locator(".toast.error").textContent(), "不能把文件夹移到它自己的子文件夹中");
    assert.equal(await styleOf(page.locator(".toast.error"), "background-color"), "rgb(207, 34, 46)");
    assert.ok(existsSync(join(alpha, "beta")) && !existsSync(join(alpha, "beta", "alpha")));
    // Onto itself: nothing at all.
    await dropped(page, () => row(page, alpha).dragTo(row(page, alpha), { targetPosition: { x: 60, y: 5 } }));
    assert.equal(await page.locator(".toast").count(), 1);
    assertClean(page);
    await page.close();
  });
});

describe("file search", () => {
  let server;
  before(async () => {
    server = await startServer();
    const tree = {
      "Reports/q1-report.md": "# Q1\n",
      "reports-2024.md": "# 2024\n",
      "hidden-folder/.report-secret.md": "",
      "node_modules/report-skipped.md": "",
    };
    // More matches than the search keeps.
    for (let i = 0; i < 340; i++) tree[`many/match-${String(i).padStart(3, "0")}.txt`] = "";
    // A chain of folders: l1 is one level below the workspace, l9 nine.
    const chain = Array.from({ length: 9 }, (_, i) => `l${i + 1}`);
    tree[`${chain.slice(0, 8).join("/")}/target-8.txt`] = "eight";
    tree[`${chain.join("/")}/target-9.txt`] = "nine";
    writeTree(server.workspace, tree);
  });
  after(async () => server?.stop());

  async function searchPage() {
    const page = await openWorkspacePage(browser, server);
    await page.getByRole("button", { name: "搜索", exact: true }).click();
    const input = page.getByPlaceholder("输入文件名关键词...");
    await input.waitFor();
    return { page, input, results: page.getByTestId("search-results").locator(".result") };
  }

  /** Types a query and waits for its results to be shown. */
  async function search(page, input, query) {
    await input.fill(query);
    await page.locator(`.search-pane[data-results-for="${query}"]`).waitFor();
  }

  test("names match in any case, folders included, and a file result opens", { timeout: 30_000 }, async (t) => {
    const { page, input, results } = await searchPage();
    assert.equal(await page.locator(".search-pane .view-header").textContent(), "搜索文件");
    await search(page, input, "REPORT");
    // A result in a folder names it after its own name.
    assert.deepEqual(await results.allTextContents(), ["Reports", "q1-report.mdReports", "reports-2024.md"]);
    assert.equal(await styleOf(results.first(), "color"), "rgb(133, 133, 133)");
    t.diagnostic(`screenshot: ${await shot(page, "search-results")}`);

    await results.first().click();
    await results.nth(1).click();
    await page.locator(".tab.active", { hasText: "q1-report.md" }).waitFor();
    assert.equal(await page.locator(".tab").count(), 1);

    await search(page, input, "no-such-name");
    await page.locator(".note", { hasText: "没有找到匹配项。" }).waitFor();
    assertClean(page);
    await page.close();
  });

  test("at most 301 results, and no deeper than eight folder levels", { timeout: 30_000 }, async () => {
    const { page, input, results } = await searchPage();
    await search(page, input, "match-");
    await page.waitForFunction(() => document.querySelectorAll(".result").length > 0);
    assert.equal(await results.count(), 301);
    await search(page, input, "target-");
    assert.deepEqual(await results.allTextContents(), ["target-8.txtl1/l2/l3/l4/l5/l6/l7/l8"]);
    assert.equal(
      await results.first().getAttribute("title"),
      join(server.workspace, "l1/l2/l3/l4/l5/l6/l7/l8/target-8.txt"),
    );
    assertClean(page);
    await page.close();
  });

  test("a query erased within 200 ms searches nothing", { timeout: 30_000 }, async () => {
    const { page, input, results } = await searchPage();
    // Typed and erased in one go, so a slow machine cannot stretch it past the typing delay.
    await input.evaluate((element) => {
      for (const value of ["report", ""]) {
        element.value = value;
        element.dispatchEvent(new Event("input", { bubbles: true }));
      }
    });
    assert.equal(await page.locator(".search-pane .note").count(), 0);
    // A later query's results come after the erased one's would have: only that one search was made.
    await search(page, input, "q1-");
    assert.deepEqual(await results.allTextContents(), ["q1-report.mdReports"]);
    assert.equal(await page.locator(".search-pane").getAttribute("data-searches"), "1");
    assertClean(page);
    await page.close();
  });
});
