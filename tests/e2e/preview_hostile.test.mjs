// A hostile document in the preview, in Chromium against `penvara --serve`: script elements, handlers,
// script addresses, frames, forms, meta refresh, <base>, CSS tricks and KaTeX's trust-bound commands must
// run nothing, navigate nowhere, load nothing from outside and make no bridge call. Links of every kind
// (HTML, SVG, MathML) follow the preview's one rule, the document's drawing stays in the preview, and its
// buttons raise no layer (popover, dialog) over the app.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { createServer } from "node:http";
import { join } from "node:path";
import { after, before, describe, test } from "./runner.mjs";
import { ROOT, launchBrowser, startServer, stopServer } from "./support.mjs";
import { editorPage, openEditor, toolbarButton } from "./editor_page.mjs";
import { onPage, openWithPanes, preview, renderCount, rendered } from "./preview_page.mjs";
import { assertClean, shot, writeTree } from "./workspace_page.mjs";

// The pages links point to: a server of the test's own on loopback that records what was asked of it.
const elsewhere = { hits: [], server: createServer(), origin: "" };
elsewhere.server.on("request", (request, response) => {
  elsewhere.hits.push(request.url);
  response.end("<!DOCTYPE html><title>elsewhere</title>");
});

// Each link in a block of its own, so each can be clicked where nothing else lies.
const linksDocument = (origin) => `# Links

<p><a class="html-link" href="${origin}/html">html link</a></p>

<svg width="200" height="30"><a xlink:href="${origin}/svg-xlink"><text class="svg-xlink" x="4" y="20">svg xlink</text></a></svg>

<svg width="200" height="30"><a href="${origin}/svg-href"><text class="svg-href" x="4" y="20">svg href</text></a></svg>

<math><mi class="math-link" href="${origin}/math">x</mi></math>

<p><a class="relative" href="other.md">relative</a> <a class="file" href="file:///etc/hostname">file</a> <a class="anchor" href="#far">anchor</a></p>

${"Filler.\n\n".repeat(80)}<h2 id="far">Far</h2>
`;

const coverDocument = (origin) => `# Cover

<svg class="cover" style="position:fixed;left:0;top:0;width:100vw;height:100vh;z-index:2147483647" width="100%" height="100%">
<a xlink:href="${origin}/cover"><rect width="100%" height="100%" fill="#000" fill-opacity="0.01"/></a>
</svg>

<style>.cm-editor{visibility:hidden} body{background:red}</style>
`;

// Buttons that would raise layers over the whole window, each as large as the window and holding a link
// away: a manual popover, which Escape does not close, and a modal dialog.
const layersDocument = (origin) => `# Layers

<button popovertarget="layer">raise the popover</button>

<div id="layer" popover="manual" style="inset:0;width:100vw;height:100vh;background:#000"><a href="${origin}/popover">away</a></div>

<button command="show-modal" commandfor="modal">raise the dialog</button>

<dialog id="modal" style="width:100vw;height:100vh;max-width:none;max-height:none"><a href="${origin}/dialog">away</a></dialog>
`;

let browser;
let server;
before(async () => {
  await new Promise((done) => elsewhere.server.listen(0, "127.0.0.1", done));
  elsewhere.origin = `http://127.0.0.1:${elsewhere.server.address().port}`;
  browser = await launchBrowser();
  server = await startServer();
  writeTree(server.workspace, {
    "plain.md": "# Plain\n",
    "hostile.md": readFileSync(join(ROOT, "tests/e2e/fixtures/hostile.md")),
    "links.md": linksDocument(elsewhere.origin),
    "cover.md": coverDocument(elsewhere.origin),
    "layers.md": layersDocument(elsewhere.origin),
  });
});
after(async () => {
  await browser?.close();
  if (server) await stopServer(server);
  elsewhere.server.close();
});

/** Records the page's own navigations and the tabs it opens. */
function watch(page) {
  const seen = { navigations: [], tabs: [] };
  page.on("framenavigated", (frame) => seen.navigations.push(frame.url()));
  page.context().on("page", (tab) => seen.tabs.push(tab));
  return seen;
}

describe("a hostile document", () => {
  test("runs nothing, navigates nowhere, loads nothing from outside and makes no bridge call", () =>
    onPage(
      browser,
      (b) => editorPage(b, server),
      async (page) => {
        // Switch the preview off first, so the document is rendered only once everything below is watched.
        await openEditor(page, server, "plain.md");
        if ((await preview(page).count()) > 0) await toolbarButton(page, "预览 (Ctrl+P)").click();
        await openEditor(page, server, "hostile.md");
        const address = page.url();

        const seen = { dialogs: [], navigations: [], popups: [], calls: [], requests: [] };
        page.on("dialog", (dialog) => {
          seen.dialogs.push(dialog.message());
          void dialog.dismiss();
        });
        page.on("framenavigated", (frame) => seen.navigations.push(frame.url()));
        page.context().on("page", (opened) => seen.popups.push(opened.url()));
        page.on("request", (request) => {
          const url = request.url();
          if (url.startsWith(`${server.origin}/api/call`)) {
            const { method } = JSON.parse(request.postData() ?? "{}");
            // Saving the settings and the recognition panel's status poll are the app's own.
            if (!["filemanager.FileManager.SaveConfig", "python.PythonManager.GetP2TStatus"].includes(method))
              seen.calls.push(method ?? url);
          } else if (/^https?:/.test(url) && !url.startsWith(server.origin)) {
            // Same-origin loads are the page's own files and routes; other schemes are refused, never loaded.
            seen.requests.push(url);
          }
        });

        await toolbarButton(page, "预览 (Ctrl+P)").click();
        const pane = preview(page);
        await pane.locator("h1", { hasText: "Hostile document" }).waitFor();
        await rendered(page);
        for (const link of await pane.locator(".hostile").all()) {
          await link.click({ force: true });
        }
        await pane.locator("a", { hasText: "hover me" }).hover();
        await pane.locator(".katex").first().click({ force: true });
        // An edit typed after all that reaches the preview only once the page has dealt with it.
        const renders = await renderCount(page);
        await page.locator(".cm-content").focus();
        await page.keyboard.press("Control+End");
        await page.keyboard.type("\n");
        await rendered(page, renders);

        assert.equal(await page.evaluate(() => window.__pwned), undefined);
        assert.deepEqual(seen.dialogs, []);
        assert.deepEqual(seen.navigations, []);
        assert.deepEqual(seen.popups, []);
        assert.deepEqual(seen.calls, []);
        assert.deepEqual(seen.requests, []);
        assert.equal(page.url(), address);
        assert.equal(page.frames().length, 1, "no frame was made");
        // What remains is harmless: no script-carrying elements or attributes, KaTeX without links or data.
        const leftovers = await pane.evaluate((root) => ({
          elements: root.querySelectorAll("script, iframe, object, embed, meta, base, link").length,
          handlers: [...root.querySelectorAll("*")].flatMap((e) =>
            e.getAttributeNames().filter((n) => n.startsWith("on")),
          ),
          scriptAddresses: [...root.querySelectorAll("[href], [src], [action], [formaction], [xlink\\:href]")]
            .flatMap((e) => e.getAttributeNames().map((n) => e.getAttribute(n)))
            .filter((v) => /^\s*(javascript|vbscript|data:text)/i.test(v ?? "")),
          katexLinks: root.querySelectorAll(".katex a, .katex [data-onclick], .katex .hostile").length,
          stillShown: root.textContent.includes("The end."),
        }));
        assert.deepEqual(leftovers, {
          elements: 0,
          handlers: [],
          scriptAddresses: [],
          katexLinks: 0,
          stillShown: true,
        });
        await shot(page, "preview-hostile");
        // Blocked loads and the policy's refusals (the form) are expected; nothing else may be reported.
        page.problems = page.problems.filter((p) => !/Failed to load resource|Content Security Policy/.test(p));
        assertClean(page);
      },
    ));
});

describe("links and drawing in the preview", () => {
  test("every kind of link follows one rule: web addresses open in a new tab without opener, anchors scroll, the rest is inert", () =>
    onPage(
      browser,
      (b) => editorPage(b, server),
      async (page) => {
        await openWithPanes(page, server, "links.md");
        const pane = preview(page);
        await pane.locator(".math-link").waitFor();
        const address = page.url();
        const seen = watch(page);

        const opened = [];
        for (const [selector, path] of [
          [".html-link", "/html"],
          [".svg-xlink", "/svg-xlink"],
          [".svg-href", "/svg-href"],
          [".math-link", "/math"],
        ]) {
          const [tab] = await Promise.all([page.context().waitForEvent("page"), pane.locator(selector).click()]);
          await tab.waitForLoadState();
          opened.push([tab.url(), await tab.evaluate(() => window.opener)]);
          assert.equal(tab.url(), `${elsewhere.origin}${path}`);
          await tab.close();
        }
        assert.deepEqual(
          opened.map(([, opener]) => opener),
          [null, null, null, null],
        );

        // The inert ones first, then the anchor: its scroll shows the clicks before it were handled.
        await pane.locator(".relative").click();
        await pane.locator(".file").click();
        await pane.locator(".html-link").click({ button: "middle" });
        await pane.locator(".anchor").click();
        await page.waitForFunction(() => document.querySelector('[data-testid="preview"]').scrollTop > 0);
        assert.equal(page.url(), address);
        assert.deepEqual(seen.navigations, []);
        assert.equal(seen.tabs.length, 4, "a tab for each web address and no other");
        assert.deepEqual(elsewhere.hits.filter((hit) => hit !== "/favicon.ico").sort(), [
          "/html",
          "/math",
          "/svg-href",
          "/svg-xlink",
        ]);
        assertClean(page);
      },
    ));

  test("a fixed full-window drawing stays inside the preview and the document's style sheet is gone", () =>
    onPage(
      browser,
      (b) => editorPage(b, server),
      async (page) => {
        elsewhere.hits.length = 0;
        await openWithPanes(page, server, "cover.md");
        const pane = preview(page);
        await pane.locator("svg.cover").waitFor();
        const seen = watch(page);
        const place = await page.evaluate(() => {
          const paneBox = document.querySelector('[data-testid="preview"]').getBoundingClientRect();
          const editor = document.querySelector(".cm-content").getBoundingClientRect();
          const atEditor = document.elementFromPoint(editor.left + 20, editor.top + 10);
          return {
            // Placed from the pane's corner, not the window's; what lies beyond the pane is clipped.
            coverFromPane: (({ left, top }) => left >= paneBox.left && top >= paneBox.top)(
              document.querySelector("svg.cover").getBoundingClientRect(),
            ),
            editorOnTop: Boolean(atEditor?.closest(".cm-editor")),
            editorVisibility: getComputedStyle(document.querySelector(".cm-editor")).visibility,
            sheets: document.querySelectorAll('[data-testid="preview"] style').length,
          };
        });
        assert.deepEqual(place, { coverFromPane: true, editorOnTop: true, editorVisibility: "visible", sheets: 0 });
        // A click on the editor is the editor's: it types there, and the drawing's link is not followed.
        await page.locator(".cm-content").click();
        await page.keyboard.type("still mine");
        await page.locator(".cm-content", { hasText: "still mine" }).waitFor();
        assert.deepEqual(seen.navigations, []);
        assert.equal(seen.tabs.length, 0);
        assert.deepEqual(elsewhere.hits, []);
        assertClean(page);
      },
    ));

  for (const button of ["raise the popover", "raise the dialog"]) {
    test(`a document's button to ${button.replace("raise ", "")} raises nothing over the app`, () =>
      onPage(
        browser,
        (b) => editorPage(b, server),
        async (page) => {
          await openWithPanes(page, server, "layers.md");
          await preview(page).getByText(button).click();
          const state = await page.evaluate(() => ({
            // The centre of each part of the app shows that part.
            covered: [".cm-content", ".editor-toolbar", ".tab-bar", ".sidebar", ".status-bar"].filter((selector) => {
              const part = document.querySelector(selector);
              const { left, top, width, height } = part.getBoundingClientRect();
              return !part.contains(document.elementFromPoint(left + width / 2, top + height / 2));
            }),
            popovers: document.querySelectorAll(":popover-open").length,
            dialogs: document.querySelectorAll("dialog[open], :modal").length,
          }));
          assert.deepEqual(state, { covered: [], popovers: 0, dialogs: 0 });
          // The editor still takes typing.
          await page.locator(".cm-content").click();
          await page.keyboard.type("still mine");
          await page.locator(".cm-content", { hasText: "still mine" }).waitFor();
          assertClean(page);
        },
      ));
  }
});
