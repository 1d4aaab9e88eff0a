// A paper in the preview, in Chromium against `penvara --serve`: the fixture paper (front matter, labelled
// figures, equations and a table, references, citations from the refs.bib beside it, an unknown key,
// code holding labels and dollars) shown as the export numbers it, its outline, and the "@" completion
// reading the paper's own bibliography before any export.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "./runner.mjs";
import { launchBrowser, startServer, stopServer } from "./support.mjs";
import { editorPage } from "./editor_page.mjs";
import { onPage, openWithPanes, outline, preview, renderCount, rendered } from "./preview_page.mjs";
import { assertClean, row, shot, writeTree } from "./workspace_page.mjs";

const FIXTURE = join(import.meta.dirname ?? new URL(".", import.meta.url).pathname, "fixtures/paper");
const FILES = Object.fromEntries(
  ["paper.md", "refs.bib", "flow.png"].map((name) => [`paper/${name}`, readFileSync(join(FIXTURE, name))]),
);
// The pasted plot lives in the workspace's image folder, where the image server finds it.
FILES["imgs/plot.png"] = readFileSync(join(FIXTURE, "flow.png"));

let browser;
let server;
before(async () => {
  browser = await launchBrowser();
  server = await startServer();
  writeTree(server.workspace, FILES);
});
after(async () => {
  await browser?.close();
  if (server) await stopServer(server);
});

/** Opens the paper from its folder in the tree, with the preview (and the outline when asked). */
async function openPaper(page, options) {
  await row(page, join(server.workspace, "paper")).click();
  await openWithPanes(page, server, "paper/paper.md", options);
}

describe("a paper in the preview", () => {
  test("title block, numbered figures, tables and equations, references, citations and their list", () =>
    onPage(
      browser,
      (b) => editorPage(b, server),
      async (page) => {
        await openPaper(page, { withOutline: true });
        const pane = preview(page);
        // Citations come with the render after the processor has loaded.
        await pane.locator(".references .csl-entry").first().waitFor();

        assert.equal(await pane.locator(".title-block .title").textContent(), "Energy in small systems");
        assert.equal(await pane.locator(".title-block .author").textContent(), "Ann Li, Bo Chen");
        assert.deepEqual(await pane.locator("h1, h2").allTextContents(), [
          "1. Introduction",
          "1.1 Method",
          "1.2 A quoted heading",
          "2. Conclusion",
        ]);
        assert.deepEqual(await pane.locator("figcaption").allTextContents(), [
          "图 1: Flow of the experiment",
          "图 2: A pasted plot",
        ]);
        assert.equal(await pane.locator("caption").textContent(), "表 1: Measured results");
        assert.deepEqual(await pane.locator(".eq-number").allTextContents(), ["(1)", "(2)"]);
        assert.deepEqual(await pane.locator("a.xref").allTextContents(), [
          "图 1",
          "表 1",
          "式 (1)",
          "式 (2)",
          "图 2",
          "图 1",
          "表 1",
        ]);
        assert.equal(await pane.locator(".xref.unresolved").textContent(), "??");
        assert.deepEqual(await pane.locator(".cite").allTextContents(), ["[1,2]", "[2]", "[ghost?]"]);
        assert.equal(await pane.locator(".references-title").textContent(), "References");
        assert.match(await pane.locator(".references").textContent(), /KNUTH D E\. The TeXbook\[M\][\s\S]*LAMPORT L\./);
        const shown = await pane.textContent();
        const outsideCode = await pane.evaluate((box) => {
          const copy = box.cloneNode(true);
          for (const code of copy.querySelectorAll("pre")) code.remove();
          return copy.textContent;
        });
        assert.doesNotMatch(outsideCode, /\{#|\[@|title:/);
        assert.match(shown, /\$20,000 and \$30,000/);
        assert.equal(await pane.locator("pre .katex").count(), 0);
        // The relative figure is shown from beside the document.
        await page.waitForFunction(() => document.querySelector("figure#fig\\:flow img")?.naturalWidth === 40);

        // A reference jumps to its target.
        await pane.locator("a.xref", { hasText: "表 1" }).first().click();
        await page.waitForFunction(() => {
          const box = document.querySelector('[data-testid="preview"]');
          const target = box?.querySelector("#tbl\\:res");
          return target && Math.abs(target.getBoundingClientRect().top - box.getBoundingClientRect().top) < 40;
        });
        await shot(page, "paper-preview");
        assertClean(page);
      },
    ));

  test("the outline lists the headings the preview draws, numbered alike, and jumps to them", () =>
    onPage(
      browser,
      (b) => editorPage(b, server),
      async (page) => {
        await openPaper(page, { withOutline: true });
        await rendered(page);
        const entries = outline(page).locator(".entry .label");
        await entries.first().waitFor();
        assert.deepEqual(await entries.allTextContents(), [
          "1. Introduction",
          "1.1 Method",
          "1.2 A quoted heading",
          "2. Conclusion",
        ]);
        await outline(page).locator(".entry", { hasText: "A quoted heading" }).click();
        await page.locator(".cm-activeLine", { hasText: "> ## A quoted heading" }).waitFor();
        await page.waitForFunction(() => {
          const box = document.querySelector('[data-testid="preview"]');
          const heading = [...(box?.querySelectorAll("h2") ?? [])].find((h) =>
            h.textContent.includes("A quoted heading"),
          );
          if (!heading) return false;
          const middle = box.getBoundingClientRect().top + box.clientHeight / 2;
          const place = heading.getBoundingClientRect();
          return Math.abs(place.top + place.height / 2 - middle) < 40;
        });
        assertClean(page);
      },
    ));

  test('"@bib" offers the paper\'s own entries, titles without braces, before any export', () =>
    onPage(
      browser,
      (b) => editorPage(b, server),
      async (page) => {
        await openPaper(page);
        const count = await renderCount(page);
        await page.locator(".cm-content").click();
        await page.keyboard.press("Control+End");
        await page.keyboard.type("\n@bib");
        const option = page.locator(".cm-tooltip-autocomplete li", { hasText: "The TeXbook" });
        await option.waitFor();
        assert.equal(
          await page
            .locator(".cm-tooltip-autocomplete li", { hasText: "LaTeX: A Document Preparation System" })
            .count(),
          1,
        );
        await page.keyboard.press("Enter");
        await rendered(page, count);
        assertClean(page);
      },
    ));
});
