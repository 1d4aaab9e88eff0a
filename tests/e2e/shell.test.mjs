// The page's shell in Chromium against `penvara --serve`: the first start without a workspace, the
// activity bar, sidebar resizing, the tab bar and its menu, the status bar, and the theme's sizes and
// colours.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { basename, join } from "node:path";
import { after, before, describe, test } from "./runner.mjs";
import { launchBrowser, startServer, stopServer } from "./support.mjs";
import {
  ACCENT,
  assertClean,
  expectTree,
  gradientPng,
  openWorkspacePage,
  row,
  shot,
  styleOf,
  writeTree,
} from "./workspace_page.mjs";

let browser;
before(async () => (browser = await launchBrowser()));
after(async () => browser?.close());

function settingsFile(home) {
  return JSON.parse(readFileSync(join(home, ".tolvex", "penvara.json"), "utf8"));
}

/**
 * `penvara --serve` with a fresh HOME and no FOLDER, as on a first start. The folder to choose later is
 * made inside HOME, where the page's folder chooser starts.
 */
const startWithoutWorkspace = () => startServer({ openWorkspace: false });

describe("first start without a workspace", () => {
  let server;
  let chosen;
  before(async () => {
    server = await startWithoutWorkspace();
    chosen = join(server.home, "笔记 Notes");
    writeTree(chosen, { "a.md": "# A\n", "sub/b.md": "# B\n" });
  });
  after(async () => server && stopServer(server));

  test(
    "the folder dialog opens by itself; cancelled, the welcome screen offers it again",
    { timeout: 45_000 },
    async (t) => {
      const page = await browser.newPage({ viewport: { width: 1000, height: 640 } });
      page.setDefaultTimeout(10_000);
      const errors = [];
      page.on("pageerror", (error) => errors.push(error.message));
      await page.goto(server.url);

      const dialog = page.getByRole("dialog");
      await dialog.getByText("选择工作区文件夹").waitFor();
      await dialog.getByRole("button", { name: "取消" }).click();
      await dialog.waitFor({ state: "detached" });
      const welcomeButton = page.locator(".welcome").getByRole("button", { name: "打开文件夹" });
      await welcomeButton.waitFor();
      await page.locator(".explorer").getByText("尚未打开文件夹").waitFor();
      assert.equal(await page.locator(".status-bar .workspace").count(), 0);
      assert.equal(await page.locator(".tree-row").count(), 0);
      t.diagnostic(`screenshot: ${await shot(page, "welcome-without-workspace")}`);

      // The welcome button asks again; a folder reached by browsing becomes the workspace.
      await welcomeButton.click();
      await dialog.getByRole("option", { name: /笔记 Notes$/ }).click();
      await dialog.getByRole("listbox", { name: chosen }).waitFor();
      await dialog.getByRole("button", { name: "确定" }).click();
      await page.locator(".status-bar .workspace", { hasText: "笔记 Notes" }).waitFor();
      await expectTree(page, ["sub", "a.md"]);
      await page.locator(".welcome").getByText("从左侧文件树中选择文件开始编辑").waitFor();
      assert.equal(await page.locator(".workspace-bar .workspace-name").textContent(), "笔记 Notes");
      assert.equal(settingsFile(server.home).lastWorkspace, chosen);

      // From now on the page starts with that workspace and asks nothing.
      await page.reload();
      await expectTree(page, ["sub", "a.md"]);
      assert.equal(await dialog.count(), 0);
      assert.deepEqual(errors, []);
      await page.close();
    },
  );
});

describe("with a workspace", () => {
  let server;
  before(async () => {
    server = await startServer();
    writeTree(server.workspace, {
      "one.md": "# One\n",
      "two.txt": "two",
      "three.py": "print(3)\n",
      "four.json": "{}\n",
      "lines.md": "第一行\n第二行 😀\n",
      LICENSE: "free\n",
      "pic.png": gradientPng(),
      "folder/inner.md": "inner",
    });
  });
  after(async () => server?.stop());

  const ws = () => server.workspace;

  async function openFiles(page, ...names) {
    for (const name of names) {
      await row(page, join(ws(), name)).click();
      await page.locator(".tab.active .tab-name", { hasText: name }).waitFor();
    }
  }

  const tabNames = (page) => page.locator(".tab .tab-name").allTextContents();
  const activeTab = (page) => page.locator(".tab.active .tab-name").textContent();

  test("the activity bar switches views and a second click hides the sidebar", { timeout: 30_000 }, async () => {
    const page = await openWorkspacePage(browser, server);
    const item = (title) => page.locator(".activity-bar").getByRole("button", { name: title, exact: true });
    const titles = await page.locator(".activity-item").evaluateAll((items) => items.map((i) => i.title));
    assert.deepEqual(titles, ["资源管理器", "搜索", "本地图床", "云端笔记", "设置"]);
    assert.equal(await styleOf(item("资源管理器"), "color"), "rgb(255, 255, 255)");
    assert.equal(await styleOf(item("资源管理器"), "border-left-color"), "rgb(255, 255, 255)");
    assert.equal(await styleOf(item("搜索"), "color"), "rgba(255, 255, 255, 0.4)");

    await item("资源管理器").click();
    await page.locator(".sidebar").waitFor({ state: "detached" });
    assert.equal(await page.getByRole("separator").count(), 0);
    await item("资源管理器").click();
    await page.locator(".explorer").waitFor();

    // Another item while hidden shows the sidebar with that view, built anew each time.
    await item("资源管理器").click();
    await item("搜索").click();
    await page.getByPlaceholder("输入文件名关键词...").fill("one");
    await item("资源管理器").click();
    await item("搜索").click();
    assert.equal(await page.getByPlaceholder("输入文件名关键词...").inputValue(), "");

    await item("云端笔记").click();
    await page.locator(".sidebar").getByText("云端笔记").waitFor();
    await page.locator(".sidebar").getByRole("button", { name: "登录" }).waitFor();
    await item("设置").click();
    await page.locator(".sidebar").getByText("设置即将推出").waitFor();
    assert.equal(await page.locator(".activity-item.active").count(), 0, "settings is never drawn active");
    await item("设置").click();
    await page.locator(".sidebar").waitFor({ state: "detached" });
    assertClean(page);
    await page.close();
  });

  test(
    "the resize handle keeps the width within 150 to 600 px and saves only with a toggle",
    { timeout: 30_000 },
    async () => {
      const page = await openWorkspacePage(browser, server);
      const sidebar = page.locator(".sidebar");
      const handle = page.getByRole("separator");
      const width = async () => (await sidebar.boundingBox()).width;
      assert.equal(await width(), 260);
      await handle.hover();
      assert.equal(await styleOf(handle, "background-color"), ACCENT);
      assert.equal((await handle.boundingBox()).width, 4);

      const box = await handle.boundingBox();
      await page.mouse.move(box.x + 2, box.y + 100);
      await page.mouse.down();
      // Each step: pointer x, then the width it leaves.
      for (const [x, expected] of [
        [400, 352],
        [700, 352],
        [198, 150],
        [197, 150],
        [648, 600],
        [649, 600],
        [300, 252],
      ]) {
        await page.mouse.move(x, 300);
        assert.equal(await width(), expected, `pointer at ${x}`);
      }
      await page.mouse.up();
      await page.mouse.move(500, 300);
      assert.equal(await width(), 252, "moves after the release change nothing");
      assert.equal(settingsFile(server.home).sidebarWidth, 260, "releasing saves nothing");

      // The next document-mode toggle takes the width along; a reload starts with it.
      await page.locator(".workspace-bar").hover();
      await page.getByTitle("文档模式 (仅 MD)").click();
      await page.locator(".workspace-bar").hover();
      await page.getByTitle("显示所有文件").click();
      await page.getByTitle("文档模式 (仅 MD)").waitFor();
      assert.equal(settingsFile(server.home).sidebarWidth, 252);
      await page.reload();
      await page.locator(".tree-row").first().waitFor();
      assert.equal(await width(), 252);
      assertClean(page);
      await page.close();
    },
  );

  test(
    "middle click closes at once; the close button closes an unchanged tab without asking",
    { timeout: 30_000 },
    async () => {
      const page = await openWorkspacePage(browser, server);
      page.on("dialog", (dialog) => page.problems.push(`unexpected question: ${dialog.message()}`));
      await openFiles(page, "one.md", "two.txt", "three.py");
      const tab = (name) => page.locator(".tab", { hasText: name });
      assert.equal(await tab("one.md").getAttribute("title"), join(ws(), "one.md"));

      await tab("two.txt").click({ button: "middle" });
      assert.deepEqual(await tabNames(page), ["one.md", "three.py"]);
      assert.equal(await activeTab(page), "three.py");

      // The cross shows only under the pointer; an unchanged tab has no dot.
      const close = tab("three.py").getByRole("button", { name: "关闭" });
      assert.equal(await close.locator(".dot").isVisible(), false);
      await page.locator(".status-bar").hover();
      assert.equal(await close.locator(".cross").isVisible(), false);
      await tab("three.py").hover();
      assert.equal(await close.locator(".cross").isVisible(), true);
      // Closing an inactive tab leaves the active one active: the click is not also a click on the tab.
      await tab("one.md").getByRole("button", { name: "关闭" }).click();
      assert.deepEqual(await tabNames(page), ["three.py"]);
      assert.equal(await activeTab(page), "three.py");
      await close.click();
      await page.locator(".welcome").waitFor();
      await openFiles(page, "one.md");

      // A click on a tab activates it.
      await openFiles(page, "two.txt");
      await tab("one.md").click();
      assert.equal(await activeTab(page), "one.md");
      assertClean(page);
      await page.close();
    },
  );

  test("the tab menu closes this, the others, those to the right or all", { timeout: 30_000 }, async () => {
    const page = await openWorkspacePage(browser, server);
    page.on("dialog", (dialog) => page.problems.push(`unexpected question: ${dialog.message()}`));
    const tab = (name) => page.locator(".tab", { hasText: name });
    async function choose(name, label) {
      await tab(name).click({ button: "right" });
      await page.getByRole("menu").getByRole("menuitem", { name: label, exact: true }).click();
      await page.getByRole("menu").waitFor({ state: "detached" });
    }

    await openFiles(page, "one.md", "two.txt", "three.py", "four.json");
    await tab("two.txt").click({ button: "right" });
    const shape = await page
      .getByRole("menu")
      .evaluate((menu) =>
        [...menu.children].map((c) => (c.classList.contains("separator") ? "---" : c.textContent.trim())),
      );
    assert.deepEqual(shape, ["关闭", "关闭其他标签页", "关闭右侧标签页", "---", "关闭所有标签页"]);
    // Any click in the window hides it.
    await page.locator(".editor-area").click();
    await page.getByRole("menu").waitFor({ state: "detached" });

    // Each step: the tab, the entry, then the tabs left and the active one.
    const steps = [
      ["two.txt", "关闭右侧标签页", ["one.md", "two.txt"], "two.txt"],
      ["two.txt", "关闭右侧标签页", ["one.md", "two.txt"], "two.txt"],
      ["one.md", "关闭其他标签页", ["one.md"], "one.md"],
      ["one.md", "关闭右侧标签页", ["one.md"], "one.md"],
    ];
    for (const [name, label, tabs, active] of steps) {
      await choose(name, label);
      assert.deepEqual(await tabNames(page), tabs, `${label} on ${name}`);
      assert.equal(await activeTab(page), active, `${label} on ${name}`);
    }
    await openFiles(page, "three.py", "four.json");
    await tab("three.py").click();
    await choose("one.md", "关闭");
    assert.deepEqual(await tabNames(page), ["three.py", "four.json"]);
    assert.equal(await activeTab(page), "three.py");
    await choose("four.json", "关闭所有标签页");
    await page.locator(".welcome").waitFor();
    assert.equal(await page.locator(".tab-bar").count(), 0);
    assertClean(page);
    await page.close();
  });

  test("the status bar counts lines and UTF-16 characters and names the type", { timeout: 30_000 }, async (t) => {
    const page = await openWorkspacePage(browser, server);
    const status = page.locator(".status-bar");
    const right = () => status.locator("span:not(.workspace):not(.stretch)").allTextContents();
    assert.equal((await status.locator(".workspace").textContent()).trim(), basename(ws()));
    assert.equal(await status.locator('.workspace svg[data-icon="folder"]').count(), 1);
    assert.equal(await status.locator(".workspace").getAttribute("title"), ws());
    assert.deepEqual(await right(), ["Penvara v0.1.0"]);
    const product = status.getByText("Penvara v0.1.0");
    assert.equal(await styleOf(product, "font-size"), "11px");
    assert.equal(await styleOf(product, "opacity"), "0.7");

    await openFiles(page, "lines.md");
    // Two line breaks; the emoji is two UTF-16 units.
    assert.deepEqual(await right(), ["行 1 / 3", "11 字符", "UTF-8", "MD", "Penvara v0.1.0"]);
    await page.getByTestId("document-text").filter({ hasText: "第二行 😀" }).waitFor();
    t.diagnostic(`screenshot: ${await shot(page, "text-tab")}`);

    await openFiles(page, "LICENSE");
    assert.deepEqual(await right(), ["行 1 / 2", "5 字符", "UTF-8", "纯文本", "Penvara v0.1.0"]);
    await openFiles(page, "pic.png");
    assert.deepEqual(await right(), ["行 1 / 1", "0 字符", "UTF-8", "PNG", "Penvara v0.1.0"]);
    await page.locator(".image-viewer img").waitFor();
    t.diagnostic(`screenshot: ${await shot(page, "image-tab")}`);
    assertClean(page);
    await page.close();
  });

  test("sizes and colours follow the theme", { timeout: 30_000 }, async () => {
    const viewport = { width: 1000, height: 600 };
    const page = await openWorkspacePage(browser, server, { viewport });
    assert.equal(await page.evaluate(() => [document.documentElement.lang, document.title].join(" ")), "zh-CN Penvara");
    await openFiles(page, "one.md", "two.txt");
    const box = async (selector) => page.locator(selector).first().boundingBox();

    assert.deepEqual(await box(".activity-bar"), { x: 0, y: 0, width: 48, height: 600 - 22 });
    assert.deepEqual(await box(".status-bar"), { x: 0, y: 600 - 22, width: 1000, height: 22 });
    assert.deepEqual(await box(".activity-item"), { x: 0, y: 0, width: 48, height: 48 });
    // The width is the stored one (the resizing test changes it).
    const { sidebarWidth } = settingsFile(server.home);
    assert.deepEqual(await box(".sidebar"), { x: 48, y: 0, width: sidebarWidth, height: 600 - 22 });
    assert.equal((await box(".tab-bar")).height, 35);
    const tabWidth = (await box(".tab")).width;
    assert.ok(tabWidth >= 100 && tabWidth <= 200, String(tabWidth));
    // More tabs than fit: the bar scrolls sideways and shows no scroll bar (only its 1 px border).
    await openFiles(page, "three.py", "four.json", "lines.md", "LICENSE", "pic.png");
    const bar = await page
      .locator(".tab-bar")
      .evaluate((b) => [b.scrollWidth > b.clientWidth, b.offsetHeight - b.clientHeight]);
    assert.deepEqual(bar, [true, 1]);

    // Element, property, expected computed value.
    const table = [
      ["body", "background-color", "rgb(30, 30, 30)"],
      ["body", "color", "rgb(204, 204, 204)"],
      ["body", "font-size", "13px"],
      ["body", "user-select", "none"],
      [".activity-bar", "background-color", "rgb(51, 51, 51)"],
      [".sidebar", "background-color", "rgb(37, 37, 38)"],
      [".tab-bar", "background-color", "rgb(45, 45, 45)"],
      [".tab:not(.active)", "color", "rgb(133, 133, 133)"],
      [".tab.active", "background-color", "rgb(30, 30, 30)"],
      [".tab.active", "color", "rgb(204, 204, 204)"],
      [".tab-bar", "border-bottom-color", "rgb(51, 51, 51)"],
      [".main-area", "background-color", "rgb(30, 30, 30)"],
      [".status-bar", "background-color", ACCENT],
      [".status-bar", "color", "rgb(255, 255, 255)"],
    ];
    const seen = [];
    for (const [selector, property] of table)
      seen.push([selector, property, await styleOf(page.locator(selector), property)]);
    assert.deepEqual(seen, table);
    await page.close();
  });
});
