// The fixture paper (front matter, a relative figure, a pasted image, a table, labelled equations, bare
// and bracketed references, citations from the refs.bib beside it, an unknown key, a code block holding
// labels and dollars) exported both ways against `penvara --serve` with the real converter: the DOCX
// keeps its figure and resolves its references and citations, the HTML is one self-contained file that
// shows the same offline, both give the same numbers, and a second export is offered a free name.
import assert from "node:assert/strict";
import { cpSync, readFileSync, statSync } from "node:fs";
import { join } from "node:path";
import { pathToFileURL } from "node:url";
import { after, before, describe, test } from "./runner.mjs";
import { launchBrowser, ROOT, startServer, stopServer } from "./support.mjs";
import { editorPage, openEditor, toolbarButton } from "./editor_page.mjs";
import { assertClean, shot } from "./workspace_page.mjs";
import { docxText, saveProposed, zipEntries } from "./export_support.mjs";

const FIXTURE = join(ROOT, "tests/fixtures/paper");
// The first export installs the converter from the build's archive.
const EXPORT_TIMEOUT_MS = 90_000;

// What the cross-reference filter makes of the paper, and the numeric citation style of its citations.
const NUMBERS = [
  "图 1: Energy against mass",
  "图 2: A pasted sketch",
  "表 1: Measured values",
  "图 1 plots the measurements of 表 1",
  "图 2 sketches",
  "式 (2) holds",
];
const CITED = [/\[1\]\s*KNUTH D E\. The TeXbook/, /\[2\]\s*LAMPORT L\. LaTeX: A Document Preparation System/];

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

// The save dialog proposes the paper's own folder.
const exported = (name) => join(server.workspace, name);
const success = (page, text) =>
  page.locator(".toast.success", { hasText: text }).waitFor({ timeout: EXPORT_TIMEOUT_MS });
const warningsPanel = (page) => page.getByRole("region", { name: "导出警告" });

/** The text a reader sees, tags taken away and white space made single. */
const plain = (html) =>
  html
    .replace(/<(script|style)[\s\S]*?<\/\1>/g, "")
    .replace(/<[^>]*>/g, "")
    .replace(/\s+/g, " ");

async function exportHtml(page) {
  const started = Date.now();
  await toolbarButton(page, "导出 HTML").click();
  await saveProposed(page);
  await page.getByText("处理中...").waitFor({ state: "hidden", timeout: EXPORT_TIMEOUT_MS });
  return Date.now() - started;
}

describe("the fixture paper", () => {
  test(
    "exports as one self-contained HTML file with its numbers, citations and warnings",
    { timeout: 180_000 },
    async (t) => {
      const page = await editorPage(browser, server);
      await openEditor(page, server, "paper.md");
      await exportHtml(page);
      await success(page, `HTML 已导出至 ${exported("paper.html")}（1 条警告）`);
      await warningsPanel(page).getByText("找不到文献：missing2020").waitFor();

      const html = readFileSync(exported("paper.html"), "utf8");
      // Nothing to load from anywhere: no address in a source, no linked style sheet, no outside script.
      assert.doesNotMatch(html, /\ssrc\s*=\s*["']?(?!data:)[^"'\s>]/i);
      assert.doesNotMatch(html, /<link\b|<script\b[^>]*\ssrc\b/i);
      assert.doesNotMatch(html, /https?:\/\/(?!www\.w3\.org\/)/, "no network address outside namespaces");
      assert.equal((html.match(/<img\b[^>]*src="data:image\/png;base64,/g) ?? []).length, 2);
      assert.match(html, /@font-face\{[^}]*KaTeX_Main[^}]*url\(data:font\/woff2;base64,/);
      assert.equal((html.match(/class="katex-display"/g) ?? []).length, 2, "both equations typeset");

      const text = plain(html.slice(html.indexOf("<article"), html.indexOf("</article>")));
      for (const number of NUMBERS) assert.ok(text.includes(number), `${number} in ${text}`);
      for (const entry of CITED) assert.match(text, entry);
      assert.equal(text.split("References").length, 2, '"References" once in the article');
      assert.match(text, /\$x\^2\$ and \{#fig:code\} and @eq:energy stay as written here/);
      assert.match(text, /\$20,000 and \$30,000/);
      assert.doesNotMatch(text, /\?\?|knuth1984texbook\?|\{#(fig|tbl|eq):(chart|sketch|data|energy|force)\}/);
      // The title block is no numbered section; the document's first heading is "1.".
      assert.deepEqual(
        await page.evaluate((h) => {
          const doc = new DOMParser().parseFromString(h, "text/html");
          return [...doc.querySelectorAll("#toc .toc-item")].map((e) => e.textContent);
        }, html),
        ["1. Introduction", "1.1 Set-up", "1.2 A quoted heading", "2. Method", "3. Conclusion", "4. References"],
      );
      assertClean(page);
      await page.close();
    },
  );

  test(
    "the exported file shows its formulas, fonts and images with the network cut off",
    { timeout: 60_000 },
    async (t) => {
      const context = await browser.newContext();
      const reached = [];
      await context.route(
        (url) => url.protocol !== "file:",
        (route) => {
          reached.push(route.request().url());
          return route.abort();
        },
      );
      const page = await context.newPage();
      await page.goto(pathToFileURL(exported("paper.html")).href);
      await page.evaluate(() => document.fonts.ready);
      const shown = await page.evaluate(() => ({
        images: [...document.querySelectorAll("#content img")].map((img) => img.complete && img.naturalWidth > 0),
        fonts: [...document.fonts]
          .filter((f) => f.family.includes("KaTeX") && f.status === "loaded")
          .map((f) => f.family),
        failedFonts: [...document.fonts].filter((f) => f.status === "error").length,
        formulaWidth: document.querySelector("#content .katex-display .katex-html").getBoundingClientRect().width,
      }));
      assert.deepEqual(shown.images, [true, true]);
      assert.ok(shown.fonts.includes("KaTeX_Main") && shown.fonts.includes("KaTeX_Math"), shown.fonts.join());
      assert.equal(shown.failedFonts, 0);
      assert.ok(shown.formulaWidth > 20);
      assert.deepEqual(reached, []);
      t.diagnostic(`screenshot: ${await shot(page, "paper-export-offline")}`);
      await context.close();
    },
  );

  test(
    "exports as DOCX with its figure inside, the same numbers and the unknown citation reported",
    { timeout: 180_000 },
    async () => {
      const page = await editorPage(browser, server);
      await openEditor(page, server, "paper.md");
      await toolbarButton(page, "导出 Docx").click();
      assert.equal(await saveProposed(page), exported("paper.docx"));
      await success(page, `导出 Docx 成功：${exported("paper.docx")}（`);
      await warningsPanel(page).getByText("找不到文献：missing2020").waitFor();

      const chart = readFileSync(join(FIXTURE, "figures/chart.png"));
      const media = [...zipEntries(exported("paper.docx"))].filter(([name]) => name.startsWith("word/media/"));
      assert.ok(
        media.some(([, data]) => data.equals(chart)),
        "the relative figure is inside",
      );
      const text = docxText(exported("paper.docx")).replace(/\s+/g, " ");
      for (const number of NUMBERS) assert.ok(text.includes(number), `${number} in ${text}`);
      for (const entry of CITED) assert.match(text, entry);
      assert.doesNotMatch(text, /\?\?|knuth1984texbook\?/);
      assert.match(text, /missing2020\?/);
      assert.equal(text.split("References").length, 2);
      assertClean(page);
      await page.close();
    },
  );

  test(
    "a second export is offered the next free name and says where it went; the first file stays",
    { timeout: 120_000 },
    async (t) => {
      const page = await editorPage(browser, server);
      await openEditor(page, server, "paper.md");
      const first = readFileSync(exported("paper.html"));
      const took = await exportHtml(page);
      await success(page, `HTML 已导出至 ${exported("paper (1).html")}（1 条警告）`);
      assert.ok(readFileSync(exported("paper.html")).equals(first));
      t.diagnostic(`self-contained HTML: ${statSync(exported("paper (1).html")).size} bytes, exported in ${took} ms`);

      await toolbarButton(page, "导出 Docx").click();
      assert.equal(await saveProposed(page), exported("paper (1).docx"));
      await success(page, `导出 Docx 成功：${exported("paper (1).docx")}`);
      assert.ok(statSync(exported("paper (1).docx")).size > 0);
      assertClean(page);
      await page.close();
    },
  );
});
