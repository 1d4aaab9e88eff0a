// The program as the desktop starts it: with a Markdown file (the file's folder becomes the workspace and
// the file opens in a tab), and the update question 30 s after the start, shown by the page in browser mode.
import assert from "node:assert/strict";
import http from "node:http";
import { join } from "node:path";
import { test } from "./runner.mjs";
import { launchBrowser, startServer } from "./support.mjs";
import { assertClean, openWorkspacePage, writeTree } from "./workspace_page.mjs";

test("a file on the command line opens in its folder, in a tab", { timeout: 60_000 }, async () => {
  const server = await startServer({
    openPath: "notes/plan.md",
    prepare: (workspace) => writeTree(workspace, { "notes/plan.md": "# Plan\n\nfirst step\n", "other.md": "" }),
  });
  const browser = await launchBrowser();
  try {
    const page = await openWorkspacePage(browser, server);
    await page.locator(".tab.active", { hasText: "plan.md" }).waitFor();
    await page.locator(".cm-content", { hasText: "first step" }).waitFor();
    assert.equal(await page.locator(".status-bar .workspace").getAttribute("title"), join(server.workspace, "notes"));
    assertClean(page);
  } finally {
    await browser.close();
    await server.stop();
  }
});

// The feed answers the version file and counts what else is asked of it.
function startFeed(version) {
  const asked = [];
  const feed = http.createServer((req, res) => {
    asked.push(req.url);
    if (req.url === "/version.txt") res.end(version);
    else res.writeHead(404).end("not found");
  });
  return new Promise((done) =>
    feed.listen(0, "127.0.0.1", () => done({ feed, asked, url: `http://127.0.0.1:${feed.address().port}` })),
  );
}

test(
  '30 s after the start the page asks about a new version, and "No" leaves it at that',
  { timeout: 90_000 },
  async () => {
    const { feed, asked, url } = await startFeed("9.9.9\n");
    const server = await startServer({ env: { PENVARA_UPDATE_URL: url } });
    const browser = await launchBrowser();
    try {
      const page = await openWorkspacePage(browser, server);
      const dialog = page.getByRole("alertdialog");
      await dialog.getByText("发现新版本 9.9.9，是否立即更新？").waitFor({ timeout: 45_000 });
      await dialog.getByText("发现新版本", { exact: true }).waitFor();
      // The backend has taken the answer once its reply is in.
      const answered = page.waitForResponse((response) => response.url().endsWith("/api/dialog"));
      await dialog.getByRole("button", { name: "否" }).click();
      await dialog.waitFor({ state: "detached" });
      assert.ok((await answered).ok());
      assert.deepEqual(asked, ["/version.txt"]);
      assertClean(page);
    } finally {
      await browser.close();
      await server.stop();
      feed.close();
    }
  },
);
