// A paper in the preview, in Chromium against `penvara --serve`: the fixture paper (front matter, labelled
// figures, equations and a table, references, citations from the refs.bib beside it, an unknown key,
// code holding labels and dollars) shown as the export numbers it, its outline, and the "@" completion
// reading the paper's own bibliography before any export.
import assert from "node:assert/strict";
import { cpSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "./runner.mjs";
import { launchBrowser, ROOT, startServer, stopServer } from "./support.mjs";
import { editorPage } from "./editor_page.mjs";
import { onPage, openWithPanes, outline, preview, renderCount, rendered } from "./preview_page.mjs";
import { assertClean, shot } from "./workspace_page.mjs";

// The paper is the workspace, so its pasted image is in the workspace's image folder.
const FIXTURE = join(ROOT, "tests/fixtures/paper");
const HEADINGS = ["1. Introduction", "1.1 Set-up", "1.2 A quoted heading", "2. Method", "3. Conclusion"];

let browser;
let server;
before(async () => {
  browser = await launchBrowser();
  server = await startServer({ prepare: (workspace) => cpSync(FIXTURE, workspace, { recursive: true }) });
});
after(async () => {
  await browser?.close();
  if (server) await stopServer(server);
});

/** Opens the paper with the preview (and the outline when asked). */
const openPaper = (page, options) => openWithPanes(page, server, "paper.md", options);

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

        assert.equal(await pane.locator(".title-block .title").textContent(), "A Note on Energy and Mass");
        assert.equal(await pane.locator(".title-block .author").textContent(), "Lin Wei, Bo Chen");
        assert.deepEqual(
          (await pane.locator("h1, h2").allTextContents()).map((h) => h.replace(/\s+/g, " ").trim()),
          HEADINGS,
        );
        assert.deepEqual(await pane.locator("figcaption").allTextContents(), [
          "图 1: Energy against mass",
          "图 2: A pasted sketch",
        ]);
        assert.equal(await pane.locator("caption").textContent(), "表 1: Measured values");
        assert.deepEqual(await pane.locator(".eq-number").allTextContents(), ["(1)", "(2)"]);
        assert.deepEqual(await pane.locator("a.xref").allTextContents(), [
          "式 (1)",
          "图 1",
          "表 1",
          "图 2",
          "式 (2)",
          "图 1",
          "图 2",
          "式 (1)",
          "(2)",
        ]);
        assert.deepEqual(await pane.locator(".cite").allTextContents(), ["[1]", "[2,missing2020?]"]);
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
        // The relative figure is shown from beside the document, the pasted one from the image folder.
        await page.waitForFunction(() =>
          [...document.querySelectorAll("figure img")].every((img) => img.complete && img.naturalWidth > 0),
        );

        // A reference jumps to its target.
        await pane.locator("a.xref", { hasText: "表 1" }).first().click();
        await page.waitForFunction(() => {
          const box = document.querySelector('[data-testid="preview"]');
          const target = box?.querySelector("#tbl\\:data");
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
        assert.deepEqual(await entries.allTextContents(), HEADINGS);
        // The last heading is written as HTML: the jump must still land on it.
        await outline(page).locator(".entry", { hasText: "Conclusion" }).click();
        await page.locator(".cm-activeLine", { hasText: "<h1>Conclusion</h1>" }).waitFor();
        await page.waitForFunction(() => {
          const box = document.querySelector('[data-testid="preview"]');
          const heading = [...(box?.querySelectorAll("h1") ?? [])].find((h) => h.textContent.includes("Conclusion"));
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
