// The real page in Chromium against `penvara --serve`: it starts and reaches the backend, the backend's
// dialogs reach the page through the event stream and the page's answers come back, and the page's
// Content-Security-Policy holds.
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import http from "node:http";
import { basename, join } from "node:path";
import { after, before, describe, test } from "./runner.mjs";
import { bridgeCall, launchBrowser, startServer, tempDir } from "./support.mjs";

let server;
let browser;

before(async () => {
  [server, browser] = await Promise.all([startServer(), launchBrowser()]);
});

after(async () => {
  await browser?.close();
  await server?.stop();
});

/** The start-up calls went through: the status bar names the workspace folder. */
function workspaceShown(page) {
  return page.locator(".status-bar .workspace", { hasText: basename(server.workspace) }).waitFor();
}

async function openPage() {
  const page = await browser.newPage({ viewport: { width: 1000, height: 640 } });
  page.setDefaultTimeout(10_000);
  await page.goto(server.url);
  await workspaceShown(page);
  return page;
}

let shots;
function shotsFolder() {
  if (!shots) mkdirSync((shots = process.env.PENVARA_E2E_SHOTS || tempDir("shots")), { recursive: true });
  return shots;
}

/** Calls a method from inside the page the way the page itself does: same origin, token from the fragment. */
function callFromPage(page, method, args = []) {
  return page.evaluate(
    async ([method, args]) => {
      const token = /(?:^#|&)token=([0-9a-f]+)/.exec(location.hash)[1];
      const response = await fetch("api/call", {
        method: "POST",
        headers: { "Content-Type": "application/json", "X-Penvara-Token": token },
        body: JSON.stringify({ method, args }),
      });
      return { status: response.status, reply: await response.json() };
    },
    [method, args],
  );
}

describe("start", () => {
  test("the page loads cleanly and shows the backend version", { timeout: 30_000 }, async (t) => {
    const page = await browser.newPage({ viewport: { width: 1000, height: 640 } });
    const problems = [];
    page.on("pageerror", (error) => problems.push(`page error: ${error.message}`));
    page.on("console", (message) => {
      if (message.type() === "error") problems.push(message.text());
    });
    await page.goto(server.url);
    await workspaceShown(page);
    // Anything the policy blocked or that threw during start shows up by the time start-up has finished.
    await page.waitForLoadState("load");
    await page.locator("html[data-started]").waitFor({ state: "attached" });
    assert.deepEqual(problems, []);

    const shot = join(shotsFolder(), "start.png");
    await page.screenshot({ path: shot });
    t.diagnostic(`screenshot: ${shot}`);
    await page.close();
  });

  test("without the token the page says so and learns nothing", { timeout: 30_000 }, async () => {
    const page = await browser.newPage();
    await page.goto(server.base);
    await page.getByRole("alert").filter({ hasText: "访问令牌" }).waitFor({ timeout: 10_000 });
    assert.equal(await page.locator(".status-bar .workspace").count(), 0);
    await page.close();
  });
});

describe("dialogs shown by the page", () => {
  // Something to list and browse into in the home folder, where the chooser starts.
  before(() => mkdirSync(join(server.home, "notes")));

  /**
   * Waits for the backend's question to show and its folder listing to arrive (the chooser fills the path
   * box when the listing comes back), then replaces the path box's text by typing.
   */
  async function openedChooser(page) {
    const dialog = page.getByRole("dialog");
    await dialog.waitFor();
    const field = dialog.getByRole("textbox", { name: "路径" });
    await dialog.getByRole("listbox").getByRole("option").first().waitFor();
    return { dialog, field };
  }

  async function typePath(page, field, text) {
    await field.focus();
    await page.keyboard.press("Control+A");
    await page.keyboard.type(text);
  }

  test("a folder chosen in the page is what the call returns", { timeout: 30_000 }, async () => {
    const page = await openPage();
    const call = callFromPage(page, "system.System.SelectFolder");
    const { dialog, field } = await openedChooser(page);
    assert.match(await dialog.textContent(), /选择文件夹/);
    // Browsing starts in the home folder.
    assert.equal(await field.inputValue(), server.home);
    // A space inside a path must survive the trip.
    await typePath(page, field, "/home/user/My Notes");
    await page.screenshot({ path: join(shotsFolder(), "folder-dialog.png") });
    await page.keyboard.press("Enter");
    assert.deepEqual(await call, { status: 200, reply: { result: "/home/user/My Notes" } });
    await dialog.waitFor({ state: "hidden" });
    await page.close();
  });

  test("a folder reached by browsing the list is what the call returns", { timeout: 30_000 }, async () => {
    const page = await openPage();
    const call = callFromPage(page, "system.System.SelectFolder");
    const { dialog, field } = await openedChooser(page);
    await dialog.getByRole("option", { name: /notes$/ }).click();
    await dialog.getByRole("listbox", { name: join(server.home, "notes") }).waitFor();
    assert.equal(await field.inputValue(), join(server.home, "notes"));
    await dialog.getByRole("button", { name: "确定" }).click();
    assert.deepEqual((await call).reply, { result: join(server.home, "notes") });
    await page.close();
  });

  for (const [how, cancel] of [
    ["Escape", (page) => page.keyboard.press("Escape")],
    ["the cancel button", (page) => page.getByRole("button", { name: "取消" }).click()],
  ]) {
    test(`cancelling with ${how} returns an empty path`, { timeout: 30_000 }, async () => {
      const page = await openPage();
      const call = callFromPage(page, "system.System.SelectFolder");
      const { dialog, field } = await openedChooser(page);
      await typePath(page, field, "/typed/then/abandoned");
      await cancel(page);
      assert.deepEqual(await call, { status: 200, reply: { result: "" } });
      await dialog.waitFor({ state: "hidden" });
      await page.close();
    });
  }

  test("two questions at once are answered in turn, each to its own caller", { timeout: 30_000 }, async () => {
    const page = await openPage();
    const first = callFromPage(page, "system.System.SelectFolder");
    const opened = await openedChooser(page);
    const second = callFromPage(page, "system.System.OpenFile");
    await typePath(page, opened.field, "/first");
    await page.keyboard.press("Enter");
    // The second question follows, starting afresh rather than with the first answer left in the box.
    await page.getByRole("dialog").getByText("选择文件", { exact: true }).waitFor();
    const next = await openedChooser(page);
    assert.notEqual(await next.field.inputValue(), "/first");
    await typePath(page, next.field, "/second.md");
    await page.keyboard.press("Enter");
    assert.deepEqual((await first).reply, { result: "/first" });
    assert.deepEqual((await second).reply, { result: "/second.md" });
    await page.close();
  });

  test("a dialog whose page closes fails its call instead of hanging", { timeout: 60_000 }, async (t) => {
    const page = await openPage();
    const started = Date.now();
    const call = bridgeCall(server, "system.System.SelectFolder", [], { timeoutMs: 45_000 });
    await page.getByRole("dialog").waitFor();
    await page.close();
    const reply = await call;
    assert.match(reply.error, /closed/);
    t.diagnostic(`the call failed ${Date.now() - started} ms after the page closed`);
  });
});

describe("the page policy", () => {
  let foreign;

  before(async () => {
    // A second loopback origin serving a script, to show scripts from elsewhere are refused too.
    foreign = http.createServer((req, res) => {
      res.writeHead(200, { "Content-Type": "text/javascript" });
      res.end('window.__ran.push("foreign")');
    });
    await new Promise((done) => foreign.listen(0, "127.0.0.1", done));
  });

  after(() => new Promise((done) => foreign.close(done)));

  test("blocks inline scripts, inline handlers and foreign scripts", { timeout: 30_000 }, async () => {
    const page = await openPage();
    const outcome = await page.evaluate(async (foreignUrl) => {
      window.__ran = [];
      const violations = [];
      document.addEventListener("securitypolicyviolation", (e) => violations.push(e.violatedDirective));

      const inline = document.createElement("script");
      inline.textContent = 'window.__ran.push("inline")';
      document.body.append(inline);

      const handler = document.createElement("div");
      handler.innerHTML =
        '<img src="data:," onerror="window.__ran.push(\'handler\')" onload="window.__ran.push(\'handler\')">';
      // Listeners of the test's own run after the attribute handlers of the same event.
      const image = handler.querySelector("img");
      const imageDone = new Promise((done) => {
        image.addEventListener("error", done);
        image.addEventListener("load", done);
      });
      document.body.append(handler);

      const external = document.createElement("script");
      external.src = foreignUrl;
      const loaded = new Promise((done) => {
        external.onload = () => done("loaded");
        external.onerror = () => done("refused");
      });
      document.body.append(external);
      const foreignState = await loaded;
      await imageDone;
      // Violation reports are queued as tasks of their own; the script one is the one checked below.
      while (!violations.some((d) => d.startsWith("script-src"))) await new Promise(requestAnimationFrame);
      return { ran: window.__ran, foreignState, violations };
    }, `http://127.0.0.1:${foreign.address().port}/x.js`);

    assert.deepEqual(outcome.ran, []);
    assert.equal(outcome.foreignState, "refused");
    // Refused by the policy, not by some other failure.
    assert.ok(
      outcome.violations.some((d) => d.startsWith("script-src")),
      JSON.stringify(outcome.violations),
    );
    await page.close();
  });
});
