// What the user is told, and in which language, in Chromium against `penvara --serve`: a recognition start
// that fails says why; the cloud pane names a service it cannot reach; a stopped program is announced at
// once and a new address is taken without a reload; the interface shows no English of its own; icons are
// drawn, not left to fonts; the status bar's line follows the cursor.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { createInterface } from "node:readline";
import { after, before, describe, test } from "./runner.mjs";
import { ROOT, freePort, launchBrowser, startServer, stopServer, tempDir } from "./support.mjs";
import { editorPage, openEditor, until } from "./editor_page.mjs";
import { assertClean, openWorkspacePage, toast, writeTree } from "./workspace_page.mjs";

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

/** The stand-in package index on loopback: its address and process. */
function startIndex() {
  const child = spawn("python3", [join(ROOT, "tests/python/standin/package_index.py"), tempDir("p2t-index")], {
    stdio: ["ignore", "pipe", "inherit"],
  });
  return new Promise((resolve, reject) => {
    child.once("error", reject);
    createInterface({ input: child.stdout }).once("line", (url) => resolve({ url, child }));
  });
}

describe("a recognition start that fails says why", () => {
  let index;
  const home = tempDir("p2t-home");
  before(async () => {
    index = await startIndex();
  });
  after(() => index?.child.kill("SIGKILL"));

  // One home for the three starts: the private environment is made once, by the first.
  const cases = [
    {
      name: "an unreachable index",
      index: (port) => `http://127.0.0.1:${port}/simple`,
      expect: (port) => `无法连接软件包索引 http://127.0.0.1:${port}/simple`,
    },
    {
      name: "pip failing",
      index: () => `${index.url}/none`,
      expect: () => "安装 pix2text 失败: ERROR: No matching distribution found for pix2text",
    },
    { name: "the server exiting", index: () => index.url, mode: "exit:3", expect: () => "识别服务退出: exit status 3" },
  ];
  for (const c of cases) {
    test(c.name, { timeout: 240_000 }, async () => {
      const closed = await freePort();
      const env = { PENVARA_PACKAGE_INDEX: c.index(closed), PIP_DISABLE_PIP_VERSION_CHECK: "1", PIP_NO_INPUT: "1" };
      if (c.mode) env.PIX2TEXT_STANDIN = c.mode;
      const server = await startServer({ home, env });
      try {
        const page = await openWorkspacePage(browser, server);
        await page.locator('.p2t-toggle[title="启动服务"]').click();
        const failure = page.locator(".p2t-widget .p2t-failure");
        await failure.waitFor({ timeout: 220_000 });
        assert.equal(await failure.textContent(), c.expect(closed));
        await toast(page, "error", `P2T 启动失败: ${c.expect(closed)}`);
        await page.locator(".p2t-widget .p2t-state", { hasText: /^已停止$/ }).waitFor();
        assertClean(page);
        await page.close();
      } finally {
        await stopServer(server, { keepFolders: true });
      }
    });
  }
});

describe("cloud notes without a service", () => {
  let server;
  let address;
  before(async () => {
    address = `http://127.0.0.1:${await freePort()}`;
    server = await startServer({ env: { PENVARA_NOTES_URL: address } });
  });
  after(() => server && stopServer(server));

  test("the pane and the login name the address; the login answers Enter, Escape and its close button", async () => {
    const page = await openWorkspacePage(browser, server);
    await page.locator('.activity-item[data-view="cloud"]').click();
    const text = `无法连接云笔记服务 ${address}`;
    await page.locator(".sidebar .placeholder").getByRole("alert").filter({ hasText: text }).waitFor();

    const login = page.getByRole("dialog", { name: "云端登录" });
    await page.locator(".sidebar .placeholder").getByRole("button", { name: "登录" }).click();
    await login.getByRole("alert").filter({ hasText: text }).waitFor();
    // Enter in the first field submits: the form says what is missing.
    await login.getByPlaceholder("请输入用户名").press("Enter");
    await toast(page, "warning", "请填写完整信息");
    await login.getByPlaceholder("请输入密码").press("Escape");
    await login.waitFor({ state: "detached" });

    await page.locator(".sidebar .placeholder").getByRole("button", { name: "登录" }).click();
    await login.getByRole("button", { name: "关闭" }).click();
    await login.waitFor({ state: "detached" });
    // The unreachable service shows in the console as failed loads; nothing else may.
    page.problems = page.problems.filter((p) => !/ERR_CONNECTION_REFUSED|Failed to load resource/.test(p));
    assertClean(page);
    await page.close();
  });
});

describe("browser mode when the program goes", () => {
  test(
    "a banner says so at once, edits stay, and the new address is taken without a reload",
    { timeout: 60_000 },
    async () => {
      const port = await freePort();
      let server = await startServer({ port, prepare: (ws) => writeTree(ws, { "kept.md": "first line\n" }) });
      const { home, workspace } = server;
      const page = await editorPage(browser, server);
      page.on("dialog", (dialog) => page.problems.push(`unexpected question: ${dialog.message()}`));
      const content = await openEditor(page, server, "kept.md");
      await content.click();
      await page.keyboard.press("Control+End");
      await page.keyboard.type("typed while running");
      const banner = page.getByRole("alert").filter({ hasText: "与 Penvara 的连接已断开" });

      await stopServer(server, { keepFolders: true });
      await banner.waitFor();
      assert.equal(await page.locator(".tab.active .tab-close.modified").count(), 1, "the tab still holds its edits");
      await page.locator(".cm-content", { hasText: "typed while running" }).waitFor();
      // Trying again while nothing runs keeps the banner and says what to do.
      await banner.getByRole("button", { name: "重新连接" }).click();
      await banner.filter({ hasText: "新打印的地址" }).waitFor();

      server = await startServer({ port, home, workspace });
      try {
        await page.evaluate((token) => (location.hash = `#token=${token}`), server.token);
        await banner.waitFor({ state: "detached" });
        // The new token carries calls: the edits are saved to disk.
        await page.keyboard.press("Control+s");
        await until(() => readFileSync(join(workspace, "kept.md"), "utf8").includes("typed while running"));
        page.problems = page.problems.filter((p) => !/ERR_CONNECTION_REFUSED|Failed to load resource/.test(p));
        assertClean(page);
      } finally {
        await page.close();
        await stopServer(server);
      }
    },
  );
});

describe("the interface", () => {
  let server;
  before(async () => {
    server = await startServer({
      prepare: (ws) => writeTree(ws, { "notes.md": "# Title\n\nsecond\nthird line\n", "folder/inner.txt": "x" }),
    });
  });
  after(() => server && stopServer(server));

  // Product names and units may stay; everything else the page writes itself is Chinese.
  // Key names and the toolbar's letter faces (B, I, BI for bold and italic) are no words either.
  const ALLOWED = new Set([
    "Penvara",
    "P2T",
    "UTF",
    "MD",
    "TXT",
    "Markdown",
    "Docx",
    "HTML",
    "Pandoc",
    "KB",
    "MB",
    "px",
    "Ctrl",
    "Shift",
    "BI",
  ]);
  // Document text and file names are the user's, not the interface's.
  const USERS_OWN = ".cm-editor, .preview-pane, .tree-row .name, .tab-name, .workspace, .workspace-name, .p2t-name";

  async function englishWords(page) {
    const text = await page.evaluate((skip) => {
      const parts = [];
      const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
      for (let node = walker.nextNode(); node; node = walker.nextNode()) {
        const element = node.parentElement;
        if (!element || element.closest(skip) || !element.checkVisibility()) continue;
        parts.push(node.textContent);
      }
      for (const field of document.querySelectorAll("input[placeholder]")) {
        if (field.checkVisibility()) parts.push(field.placeholder);
      }
      return parts.join(" ");
    }, USERS_OWN);
    return (text.match(/[A-Za-z]{2,}/g) ?? []).filter((word) => !ALLOWED.has(word));
  }

  test("no English of its own in any view, and every icon is drawn", { timeout: 60_000 }, async () => {
    const page = await editorPage(browser, server);
    await openEditor(page, server, "notes.md");
    const found = new Set();
    const icons = [];
    // The explorer is shown first; choosing a shown view again would hide the sidebar.
    for (const view of ["explorer", "search", "images", "cloud", "settings"]) {
      if (view !== "explorer") await page.locator(`.activity-item[data-view="${view}"]`).click();
      if (view === "settings") await page.locator(".sidebar").getByText("设置即将推出").waitFor();
      else await page.locator(`.activity-item.active[data-view="${view}"]`).waitFor();
      for (const word of await englishWords(page)) found.add(`${view}: ${word}`);
      icons.push(
        ...(await page.locator("svg").evaluateAll((all) =>
          all
            .filter((svg) => svg.checkVisibility())
            .map((svg) => {
              const box = svg.getBoundingClientRect();
              const drawn = [...svg.querySelectorAll("path, rect, circle")].some((shape) => {
                const b = shape.getBBox();
                return b.width > 0 || b.height > 0;
              });
              return {
                icon: svg.dataset.icon ?? svg.outerHTML.slice(0, 60),
                width: box.width,
                height: box.height,
                drawn,
              };
            }),
        )),
      );
    }
    assert.deepEqual([...found], []);
    assert.ok(icons.length > 10, "the views show icons");
    assert.deepEqual(
      icons.filter((i) => !(i.width > 0 && i.height > 0 && i.drawn)),
      [],
    );
    assertClean(page);
    await page.close();
  });

  test("the status bar counts the cursor line beside the line count", async () => {
    const page = await editorPage(browser, server);
    const content = await openEditor(page, server, "notes.md");
    const lines = page.getByTestId("status-lines");
    await content.locator(".cm-line", { hasText: "third line" }).click();
    await lines.filter({ hasText: /^行 4 \/ 5$/ }).waitFor();
    await page.keyboard.press("Control+Home");
    await lines.filter({ hasText: /^行 1 \/ 5$/ }).waitFor();
    assertClean(page);
    await page.close();
  });
});
