// Formula recognition in Chromium against `penvara --serve`: the sidebar's panel starts the service (a
// private environment and the stand-in server from a local package index), the toolbar button sends the
// clipboard image through the backend and inserts the recognised text, and stopping ends the server.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { createInterface } from "node:readline";
import { join } from "node:path";
import { after, before, describe, test } from "./runner.mjs";
import { ROOT, bridgeCall, launchBrowser, startServer, stopServer, tempDir } from "./support.mjs";
import { editorPage, editorText, openEditor, toolbarButton, until } from "./editor_page.mjs";
import { assertClean, distinctInARow, gradientPng, recordTexts, shot, toast, writeTree } from "./workspace_page.mjs";

const STANDIN = join(ROOT, "tests/python/standin");

/** The stand-in's package index on loopback; resolves with its address and process. */
function startIndex() {
  const child = spawn("python3", [join(STANDIN, "package_index.py"), tempDir("p2t-index")], {
    stdio: ["ignore", "pipe", "inherit"],
  });
  return new Promise((resolve, reject) => {
    child.once("error", reject);
    createInterface({ input: child.stdout }).once("line", (url) => resolve({ url, child }));
  });
}

async function portAnswers(port) {
  try {
    const reply = await fetch(`http://127.0.0.1:${port}/`, { signal: AbortSignal.timeout(1000) });
    return reply.ok;
  } catch {
    return false;
  }
}

const stateText = (page, text) => page.locator(".p2t-widget .p2t-state").filter({ hasText: text });

let browser;
let server;
let index;
before(async () => {
  index = await startIndex();
  browser = await launchBrowser();
  server = await startServer({
    env: { PENVARA_PACKAGE_INDEX: index.url, PIP_DISABLE_PIP_VERSION_CHECK: "1", PIP_NO_INPUT: "1" },
  });
  writeTree(server.workspace, { "notes.md": "# Notes\n\nformula: \n" });
});
after(async () => {
  await browser?.close();
  if (server) await stopServer(server);
  index?.child.kill("SIGKILL");
});

describe("recognition", () => {
  let page;
  let port;

  test("the panel starts the service: stopped, starting, running", { timeout: 240_000 }, async (t) => {
    page = await editorPage(browser, server);
    const state = page.locator(".p2t-widget .p2t-state");
    await stateText(page, /^已停止$/).waitFor();
    assert.match(await page.locator(".p2t-status-indicator").getAttribute("class"), /\bstopped\b/);
    assert.equal(await toolbarButton(page, "启动 P2T 服务").count(), 0, "no editor is open yet");

    // Recorded, not waited for: on a quick machine "starting" can come and go between two polls.
    const states = await recordTexts(page, ".p2t-widget .p2t-state");
    const lights = await recordTexts(page, ".p2t-status-indicator", { attribute: "class" });
    const began = Date.now();
    await page.locator('.p2t-toggle[title="启动服务"]').click();
    await state.filter({ hasText: /^运行中 :\d+$/ }).waitFor({ timeout: 200_000 });
    t.diagnostic(`first start (venv, pip from the local index, server): ${Date.now() - began} ms`);
    port = Number((await state.textContent()).split(":")[1]);
    assert.deepEqual(distinctInARow(await states()), ["已停止", "启动中...", `运行中 :${port}`]);
    const lit = distinctInARow((await lights()).map((c) => c.match(/\b(stopped|preparing|running)\b/)?.[1]));
    assert.deepEqual(lit, ["stopped", "preparing", "running"]);
    const status = await bridgeCall(server, "python.PythonManager.GetP2TStatus", []);
    assert.deepEqual(status.result, { status: "Running", port });
    assert.ok(await portAnswers(port));
    await page.locator('.p2t-toggle[title="停止服务"]').waitFor();
    t.diagnostic(`screenshot: ${await shot(page, "recognition-running")}`);
  });

  test("the toolbar button inserts the recognised text of the clipboard image", { timeout: 60_000 }, async () => {
    await openEditor(page, server, "notes.md");
    const button = toolbarButton(page, "公式识别 (剪贴板图片)");
    assert.match(await button.getAttribute("class"), /p2t-btn.*running/);
    const png = gradientPng(64, 32).toString("base64");
    await page.evaluate(async (data) => {
      const bytes = Uint8Array.from(atob(data), (c) => c.charCodeAt(0));
      await navigator.clipboard.write([new ClipboardItem({ "image/png": new Blob([bytes], { type: "image/png" }) })]);
    }, png);
    await page.locator(".cm-content").click();
    await page.keyboard.press("Control+End");
    await button.click();
    await toast(page, "success", "公式识别完成");
    // The stand-in's text with the delimiters the request named; single line feeds survive the clean-up.
    assert.equal(await editorText(page), "# Notes\n\nformula: \nArea $x^2 + y^2$ of\n$$\nE = mc^2\n$$\n");
  });

  test("a clipboard holding only text gives the warning", { timeout: 30_000 }, async () => {
    await page.evaluate(() => navigator.clipboard.writeText("just text"));
    const before = await editorText(page);
    await toolbarButton(page, "公式识别 (剪贴板图片)").click();
    await toast(page, "warning", "剪贴板中未发现图片，请先截图");
    assert.equal(await editorText(page), before);
  });

  test("the panel stops the service and a warm start is quick", { timeout: 120_000 }, async (t) => {
    const state = page.locator(".p2t-widget .p2t-state");
    await page.locator('.p2t-toggle[title="停止服务"]').click();
    await stateText(page, /^已停止$/).waitFor({ timeout: 10_000 });
    await until(async () => !(await portAnswers(port)), 10_000);
    await toolbarButton(page, "启动 P2T 服务").waitFor();

    const began = Date.now();
    await page.locator('.p2t-toggle[title="启动服务"]').click();
    await state.filter({ hasText: /^运行中 :\d+$/ }).waitFor({ timeout: 100_000 });
    t.diagnostic(`warm start (environment present): ${Date.now() - began} ms`);
    assertClean(page);
    await page.close();
  });

  test("ending browser mode stops the server", { timeout: 30_000 }, async () => {
    const status = await bridgeCall(server, "python.PythonManager.GetP2TStatus", []);
    await stopServer(server);
    server = null;
    await until(async () => !(await portAnswers(status.result.port)), 10_000);
  });
});
