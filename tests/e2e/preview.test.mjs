// The preview and outline in Chromium against `penvara --serve`: typeset mathematics and numbered headings
// with the preview's look, the outline's jump and fold, and scroll synchronisation both ways.
import assert from "node:assert/strict";
import { after, before, describe, test } from "./runner.mjs";
import { launchBrowser, startServer, stopServer } from "./support.mjs";
import { editorPage, until } from "./editor_page.mjs";
import { onPage, openWithPanes, outline, preview, rendered } from "./preview_page.mjs";
import { assertClean, shot, styleOf, writeTree } from "./workspace_page.mjs";

const MATH_DOC = [
  "# Intro",
  "",
  "Inline $a^2 + b^2 = c^2$ and a price of $3 and $4 apart.",
  "",
  "$$",
  "\\int_0^1 x\\,dx = \\frac{1}{2}",
  "$$",
  "",
  "## First part",
  "### Detail",
  "#### Finer",
  "##### Not numbered",
  "## Second part",
  "# Next chapter",
  "## Its part",
  "",
  "```",
  "# not a heading, and $not math$",
  "```",
  "",
  "| a | b |",
  "| - | - |",
  "| 1 | 2 |",
  "| 3 | 4 |",
  "",
  "Some `inline $code$` and a [link](https://example.org/page).",
].join("\n");

// Long enough to scroll: headings far apart, so jumping and synchronising move the panes visibly.
const LONG_DOC = Array.from({ length: 8 }, (_, i) =>
  [
    `# Chapter ${i + 1}`,
    ...Array.from({ length: 30 }, (_, k) => `Line ${k} of chapter ${i + 1}.`),
    `## Part ${i + 1}.1`,
    "text",
    "### Deeper",
    "text",
  ].join("\n"),
).join("\n");

let browser;
let server;
before(async () => {
  browser = await launchBrowser();
  server = await startServer();
  writeTree(server.workspace, {
    "math.md": MATH_DOC,
    "long.md": LONG_DOC,
    "empty.md": "no headings here\n",
  });
});
after(async () => {
  await browser?.close();
  if (server) await stopServer(server);
});

/** Waits until the preview's smooth scroll has brought its h1 with this text to the pane's middle. */
async function centred(page, text) {
  const atMiddle = (t) => {
    const pane = document.querySelector('[data-testid="preview"]').getBoundingClientRect();
    const heading = [...document.querySelectorAll('[data-testid="preview"] h1')].find((h) => h.textContent.includes(t));
    const box = heading.getBoundingClientRect();
    return Math.abs(box.y + box.height / 2 - (pane.y + pane.height / 2)) < 4;
  };
  // On a time-out the check below says how far off it is.
  await page.waitForFunction(atMiddle, text).catch(() => {});
  const pane = await preview(page).boundingBox();
  const heading = await preview(page).locator("h1", { hasText: text }).boundingBox();
  const off = Math.abs(heading.y + heading.height / 2 - (pane.y + pane.height / 2));
  assert.ok(off < 4, `the heading is ${off} px off the middle`);
}

describe("rendering", () => {
  test("mathematics is typeset with the built-in fonts and headings h1 to h4 carry their numbers", () =>
    onPage(
      browser,
      (b) => editorPage(b, server),
      async (page) => {
        const external = [];
        page.on("request", (request) => {
          if (!request.url().startsWith(server.origin) && !request.url().startsWith("data:"))
            external.push(request.url());
        });
        await openWithPanes(page, server, "math.md", { withOutline: true });
        const pane = preview(page);
        assert.equal(await pane.locator(".math-display .katex-display").count(), 1);
        // The inline formula and the display one; the prices stay text, and nothing inside code is typeset.
        assert.equal(await pane.locator(".katex").count(), 2);
        assert.match(await pane.locator("p", { hasText: "price" }).textContent(), /\$3 and \$4 apart/);
        assert.match(await pane.locator("code").first().textContent(), /\$not math\$/);
        assert.equal(await pane.locator("code", { hasText: "inline $code$" }).count(), 1);
        await page.evaluate(() => document.fonts.ready);
        assert.ok(await page.evaluate(() => document.fonts.check("20px KaTeX_Main")), "KaTeX_Main is loaded");
        assert.deepEqual(external, []);

        // The numbers the outline shows, written into the headings.
        const headings = await pane.locator("h1, h2, h3, h4, h5").allTextContents();
        assert.deepEqual(headings.slice(0, 6), [
          "1. Intro",
          "1.1 First part",
          "1.1.1 Detail",
          "1.1.1.1 Finer",
          "Not numbered",
          "1.2 Second part",
        ]);
        // The outline follows the editor's report, a moment after the preview.
        await outline(page).locator(".entry").nth(4).waitFor();
        assert.deepEqual((await outline(page).locator(".entry .label").allTextContents()).slice(0, 5), [
          "1. Intro",
          "1.1 First part",
          "1.1.1 Detail",
          "1.1.1.1 Finer",
          "1.2 Second part",
        ]);

        // The look: pane, headings, links, code, tables.
        assert.equal(await styleOf(pane, "background-color"), "rgb(30, 30, 30)");
        assert.equal(await styleOf(pane, "color"), "rgb(204, 204, 204)");
        assert.equal(await styleOf(pane, "font-size"), "15px");
        assert.equal(await styleOf(pane, "line-height"), "26.25px");
        assert.equal(await styleOf(pane, "padding"), "24px 32px");
        assert.equal(await styleOf(pane.locator("h1"), "font-size"), "26.25px");
        assert.equal(await styleOf(pane.locator("h1"), "color"), "rgb(232, 232, 232)");
        assert.equal(await styleOf(pane.locator("h2"), "font-size"), "21px");
        assert.equal(await styleOf(pane.locator("h3"), "color"), "rgb(216, 216, 216)");
        assert.equal(await styleOf(pane.locator("h4"), "font-size"), "15.75px");
        assert.equal(await styleOf(pane.locator("h2"), "border-bottom-style"), "solid");
        assert.equal(await styleOf(pane.locator("a"), "color"), "rgb(78, 201, 176)");
        assert.equal(await styleOf(pane.locator("p code"), "color"), "rgb(206, 145, 120)");
        assert.equal(await styleOf(pane.locator("p code"), "background-color"), "rgba(255, 255, 255, 0.1)");
        assert.equal(await styleOf(pane.locator("pre"), "background-color"), "rgb(45, 45, 45)");
        assert.equal(await styleOf(pane.locator("th"), "background-color"), "rgb(42, 42, 42)");
        assert.equal(await styleOf(pane.locator("tbody tr").nth(1), "background-color"), "rgb(37, 37, 38)");
        assert.equal(await styleOf(pane.locator("td"), "border-top-color"), "rgb(51, 51, 51)");

        // The outline is built 500 ms after the editor, on its own timer.
        await outline(page).locator(".entry .label").first().waitFor();
        const entries = await outline(page).locator(".entry .label").allTextContents();
        assert.deepEqual(entries, [
          "1. Intro",
          "1.1 First part",
          "1.1.1 Detail",
          "1.1.1.1 Finer",
          "1.2 Second part",
          "2. Next chapter",
          "2.1 Its part",
        ]);
        assert.equal(await outline(page).locator(".title").textContent(), "大纲");
        await shot(page, "preview-math-outline");
        assertClean(page);
      },
    ));

  test("the outline says so when there are no headings, and follows an edit within 500 ms of the report", () =>
    onPage(
      browser,
      (b) => editorPage(b, server),
      async (page) => {
        await openWithPanes(page, server, "empty.md", { withOutline: true });
        await outline(page).locator(".empty", { hasText: "无标题" }).waitFor();
        assert.equal(await styleOf(outline(page).locator(".empty"), "font-style"), "italic");
        assert.equal(await styleOf(outline(page), "width"), "250px");
        await page.locator(".cm-content").click();
        await page.keyboard.press("Control+Home");
        await page.keyboard.type("# Fresh\n");
        await outline(page).locator(".entry", { hasText: "1. Fresh" }).waitFor({ timeout: 3000 });
        await preview(page).locator("h1", { hasText: "Fresh" }).waitFor({ timeout: 3000 });
        assertClean(page);
      },
    ));
});

describe("outline", () => {
  test("a click puts the cursor on the heading and centres it in the preview; folding hides the levels below", () =>
    onPage(
      browser,
      (b) => editorPage(b, server),
      async (page) => {
        await openWithPanes(page, server, "long.md", { withOutline: true });
        await rendered(page);
        const entries = outline(page).locator(".entry");
        await entries.nth(23).waitFor(); // the outline is built a moment after the text settles
        assert.equal(await entries.count(), 24);

        // Chapter 5's h1 is the 13th heading (three per chapter).
        await entries.filter({ hasText: "5. Chapter 5" }).click();
        await page.locator(".cm-activeLine", { hasText: "# Chapter 5" }).waitFor();
        await centred(page, "Chapter 5");

        // Folding chapter 2 hides its part and the deeper heading, and a later entry still jumps to its own.
        await entries.filter({ hasText: "2. Chapter 2" }).locator(".arrow").click();
        assert.equal(await entries.count(), 22);
        assert.equal(
          await page.locator(".cm-activeLine", { hasText: "# Chapter 5" }).count(),
          1,
          "the arrow is no jump",
        );
        const arrow = entries.filter({ hasText: "2. Chapter 2" }).locator(".arrow");
        // The arrow turns in a transition; on a time-out the check below says where it stopped.
        await page
          .waitForFunction(
            (e) => getComputedStyle(e).transform === "matrix(0, -1, 1, 0, 0, 0)",
            await arrow.elementHandle(),
          )
          .catch(() => {});
        assert.equal(await styleOf(arrow, "transform"), "matrix(0, -1, 1, 0, 0, 0)");
        await entries.filter({ hasText: "7. Chapter 7" }).click();
        await centred(page, "Chapter 7");

        // An edit rebuilds the entries, and every fold opens again.
        await page.locator(".cm-content").click();
        await page.keyboard.type("x");
        // The outline is rebuilt a moment after the text settles; the fold's two hidden entries come back.
        await entries.nth(23).waitFor();
        assert.equal(await entries.count(), 24);
        await entries.filter({ hasText: "3. Chapter 3" }).hover();
        assert.equal(
          await styleOf(entries.filter({ hasText: "3. Chapter 3" }).locator(".label"), "color"),
          "rgb(78, 201, 176)",
        );
        assertClean(page);
      },
    ));
});

describe("scroll synchronisation", () => {
  test("scrolling either pane brings the other to the same place of the text, and to the end", () =>
    onPage(
      browser,
      (b) => editorPage(b, server),
      async (page) => {
        await openWithPanes(page, server, "long.md");
        await rendered(page);
        const ratio = (selector) =>
          page.locator(selector).evaluate((e) => e.scrollTop / (e.scrollHeight - e.clientHeight));
        // The text's first line in view, and the source lines of the preview's block at the top.
        const tops = () =>
          page.evaluate(() => {
            const atTop = (box, elements) =>
              [...elements].find((e) => e.getBoundingClientRect().bottom > box.getBoundingClientRect().top + 1);
            const text = atTop(document.querySelector(".cm-scroller"), document.querySelectorAll(".cm-line"));
            const block = atTop(
              document.querySelector('[data-testid="preview"]'),
              document.querySelectorAll(".preview-content > *"),
            );
            // The editor draws the lines of a new view a frame after the scroll.
            if (!text || !block) return null;
            return [text.textContent, Number(block.dataset.sourceLine), Number(block.dataset.sourceEnd)];
          });
        // "" when the text's first line in view lies in the preview's top block, else where each stands.
        const apart = async () => {
          const found = await tops();
          if (found === null) return "the text or the preview shows nothing at its top yet";
          const [text, start, end] = found;
          const line = LONG_DOC.split("\n").indexOf(text);
          return line >= start && line <= end ? "" : `text at line ${line}, preview at lines ${start}-${end}`;
        };
        const together = async (what) => assert.equal(await apart(), "", what);
        await page.locator(".cm-scroller").evaluate((e) => (e.scrollTop = (e.scrollHeight - e.clientHeight) / 2));
        await until(async () => (await apart()) === "").catch(() => {}); // the assertion below says where each stands
        await together("the preview follows the text");

        // A move just made holds the panes for a moment, so the preview's own scroll is not read as its echo.
        await page.locator(".cm-scroller:not([data-following])").waitFor();
        await preview(page).evaluate((e) => (e.scrollTop = e.scrollHeight));
        await until(async () => (await ratio(".cm-scroller")) > 0.95).catch(() => {});
        assert.ok((await ratio(".cm-scroller")) > 0.95, "the text follows the preview to its end");
        assertClean(page);
      },
    ));
});
