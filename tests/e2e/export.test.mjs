// The export flows and cross-reference commands in Chromium against `penvara --serve`, with the real
// converter installed from the build's archive on the first export: the status notifications, the page's
// save dialog (the document's folder and name, a free name, asking before replacing), the HTML reading
// page opened in the browser, DOCX, and "Xref" with "@fig".
import assert from "node:assert/strict";
import { existsSync, readFileSync, writeFileSync } from "node:fs";
import http from "node:http";
import { join } from "node:path";
import { pathToFileURL } from "node:url";
import { after, before, describe, test } from "./runner.mjs";
import { launchBrowser, startServer, stopServer } from "./support.mjs";
import { editorPage, editorText, openEditor, toolbarButton } from "./editor_page.mjs";
import { assertClean, gradientPng, recordTexts, shot, toast, writeTree } from "./workspace_page.mjs";
import { DIALOG_TIMEOUT_MS, saveAs, saveProposed, zipEntries } from "./export_support.mjs";

const PICTURE = `data:image/png;base64,${gradientPng(48, 24).toString("base64")}`;
const REPORT = [
  "## Preface",
  "",
  "# Intro & \\<Overview\\>",
  "",
  "Energy $E=mc^2$ and",
  "",
  "$$a^2+b^2=c^2$$",
  "",
  `![Gradient](${PICTURE})`,
  "",
  "## Details",
  "",
  "### Deeper",
  "",
  "<script>window.documentScriptRan = true</script>",
  '<img src="x" onerror="window.documentScriptRan = true">',
  "",
  "# Summary",
  "",
].join("\n");

// Slow steps: the first export installs the converter, and pandoc takes a moment per run.
const EXPORT_TIMEOUT_MS = 60_000;

let browser;
let server;
before(async () => {
  browser = await launchBrowser();
  server = await startServer();
  writeTree(server.workspace, {
    "report.md": REPORT,
    "blank.md": "\n\n  \n",
    "refs.md": "Intro\n\n![Chart](chart.png)\n\nSee ",
    "chart.png": gradientPng(),
    "notes.png": "SECRET-NOTES: not a picture",
  });
});
after(async () => {
  await browser?.close();
  if (server) await stopServer(server);
});

/**
 * Records every notification's kind and text, in the order they appear. A toast is taken once it carries
 * both its class and its text, whichever of the two the page fills in last.
 */
async function recordingToasts(page) {
  const seen = await recordTexts(page, ".toast", { kinds: ["success", "warning", "error", "info"] });
  // Another run on this machine may hold the shared image server's port; its notice is no export's.
  return async () => (await seen()).filter((t) => !t.includes("图片服务地址"));
}

// The save dialog proposes the document's own folder.
const beside = (name) => join(server.workspace, name);

/**
 * Resolves once a keep-alive comment has come on an event stream of the test's own, opened now. The
 * server times each stream's keep-alive from its last write, so a page connected earlier has had one too.
 */
function keepAliveSent() {
  return new Promise((done, fail) => {
    const stream = http.get(
      { host: "127.0.0.1", port: server.port, path: `/api/events?token=${server.token}` },
      (response) => {
        let text = "";
        response.setEncoding("utf8");
        response.on("data", (chunk) => {
          text += chunk;
          if (text.includes(": keep-alive")) (stream.destroy(), done());
        });
      },
    );
    stream.once("error", fail);
  });
}

/** Waits for an export's closing success notification, which comes after a converter run. */
const exported = (page, text) =>
  page.locator(".toast.success", { hasText: text }).waitFor({ timeout: EXPORT_TIMEOUT_MS });

describe("export", () => {
  test(
    "the first HTML export asks where, installs the converter, reports each stage and writes report.html",
    { timeout: 120_000 },
    async () => {
      const page = await editorPage(browser, server);
      const seen = await recordingToasts(page);
      await openEditor(page, server, "report.md");
      // The first status follows a keep-alive comment.
      await keepAliveSent();
      const busy = await recordTexts(page, '[role="status"]');
      await toolbarButton(page, "导出 HTML").click();
      const dialog = page.getByRole("dialog");
      await dialog.waitFor({ timeout: DIALOG_TIMEOUT_MS });
      assert.match(await dialog.textContent(), /选择保存路径/);
      assert.equal(await dialog.getByRole("listbox").getAttribute("aria-label"), server.workspace);
      const types = dialog.getByRole("combobox", { name: "文件类型" });
      assert.equal(await types.locator("option:checked").textContent(), "HTML 网页 (*.html, *.htm)");
      assert.equal(await saveProposed(page), beside("report.html"));
      await exported(page, `HTML 已导出至 ${beside("report.html")}`);
      await page.getByRole("region", { name: "导出警告" }).getByText("无法读取图片：x").waitFor();
      assert.deepEqual(await seen(), [
        "warning: 正在安装 Pandoc 依赖组件，请稍候...",
        "warning: 正在下载 Pandoc 组件...",
        "warning: 正在解压 Pandoc 组件...",
        "success: 依赖就绪，正在转换文档...",
        // The document's <img src="x"> names no file there is.
        `success: HTML 已导出至 ${beside("report.html")}（1 条警告）`,
      ]);
      await page.getByText("处理中...").waitFor({ state: "hidden" });
      assert.ok((await busy()).includes("处理中..."), "the editor was covered while it worked");
      assert.ok(existsSync(beside("report.html")));
      // Chromium reports the document's inline handler, blocked by the page's own policy, as soon as the
      // converter's output is parsed for numbering; nothing of it runs.
      page.problems = page.problems.filter((p) => !/Content Security Policy/.test(p));
      assertClean(page);
      await page.close();
    },
  );

  test(
    "the exported page numbers its contents, toggles them, shows images and runs no document script",
    { timeout: 60_000 },
    async (t) => {
      const page = await browser.newPage({ viewport: { width: 1200, height: 800 } });
      const consoleErrors = [];
      page.on("console", (m) => m.type() === "error" && consoleErrors.push(m.text()));
      await page.goto(pathToFileURL(beside("report.html")).href);
      assert.equal(await page.title(), "report");
      assert.equal(await page.locator("header.doc-title").textContent(), "report");
      const entries = await page
        .locator("#toc .toc-item")
        .evaluateAll((all) => all.map((e) => `${e.className}|${e.textContent}`));
      assert.deepEqual(entries, [
        "toc-item level-2|0.1 Preface",
        "toc-item level-1|1. Intro & <Overview>",
        "toc-item level-2|1.1 Details",
        "toc-item level-3|1.1.1 Deeper",
        "toc-item level-1|2. Summary",
      ]);
      assert.equal(await page.locator("#content h1").first().textContent(), "1. Intro & <Overview>");
      // Mathematics typeset when the page was written, its TeX kept in the MathML.
      assert.equal(await page.locator("#content span.math.inline .katex annotation").first().textContent(), "E=mc^2");
      assert.equal(
        await page.locator("#content span.math.display .katex-display annotation").first().textContent(),
        "a^2+b^2=c^2",
      );
      assert.equal(await page.evaluate(() => window.documentScriptRan), undefined);
      assert.ok(
        consoleErrors.some((m) => /Content Security Policy/.test(m)),
        consoleErrors.join("\n"),
      );
      t.diagnostic(`screenshot: ${await shot(page, "export-page")}`);

      // The contents toggle, remembered across loads.
      const panel = page.locator("#toc-wrapper");
      await page.locator("#toc-toggle").click();
      await panel.waitFor({ state: "hidden" });
      assert.equal(await page.evaluate(() => localStorage.getItem("toc_show")), "0");
      await page.reload();
      assert.equal(await page.evaluate(() => document.body.classList.contains("hide-toc")), true);
      await page.locator("#toc-toggle").click();
      await panel.waitFor();
      assert.equal(await page.evaluate(() => localStorage.getItem("toc_show")), "1");

      // The image viewer: opened by a click on an image, closed by the background, the mark and Escape.
      const viewer = page.locator("#img-modal");
      const open = async () => {
        await page.locator("#content img").first().click();
        await viewer.waitFor();
        assert.equal(await page.locator("#img-modal-img").getAttribute("src"), PICTURE);
      };
      await open();
      t.diagnostic(`screenshot: ${await shot(page, "export-page-viewer")}`);
      await page.locator("#img-modal-img").click();
      assert.ok(await viewer.isVisible());
      await page.mouse.click(10, 400);
      await viewer.waitFor({ state: "hidden" });
      await open();
      await page.locator("#img-modal .close").click();
      await viewer.waitFor({ state: "hidden" });
      await open();
      await page.keyboard.press("Escape");
      await viewer.waitFor({ state: "hidden" });

      // A narrow window shows the panel as a layer, from the same remembered choice.
      await page.setViewportSize({ width: 600, height: 800 });
      await page.reload();
      await panel.waitFor();
      const classes = () =>
        page.evaluate(() => [document.getElementById("toc-wrapper").className, document.body.className]);
      assert.deepEqual(await classes(), ["show", ""]);
      t.diagnostic(`screenshot: ${await shot(page, "export-page-narrow")}`);
      await page.locator("#toc-toggle").click();
      await panel.waitFor({ state: "hidden" });
      assert.deepEqual(await classes(), ["", ""]);
      await page.close();
    },
  );

  test(
    "a second export is offered a free name, replaces a taken one only when told, and a cancel writes nothing",
    { timeout: 120_000 },
    async () => {
      const page = await editorPage(browser, server);
      await openEditor(page, server, "report.md");
      writeFileSync(beside("report.html"), "kept until replaced");
      const seen = await recordingToasts(page);
      const dialog = page.getByRole("dialog");
      const question = dialog.getByRole("alertdialog");

      await toolbarButton(page, "导出 HTML").click();
      await dialog.waitFor({ timeout: DIALOG_TIMEOUT_MS });
      await page.keyboard.press("Escape");
      await page.getByText("处理中...").waitFor({ state: "hidden" });
      assert.equal(readFileSync(beside("report.html"), "utf8"), "kept until replaced");

      await toolbarButton(page, "导出 HTML").click();
      await saveAs(page, beside("report.html"));
      await question.getByText("“report.html”已存在，要替换它吗？").waitFor();
      await question.getByRole("button", { name: "否" }).click();
      await question.waitFor({ state: "hidden" });
      const field = dialog.getByRole("textbox", { name: "路径" });
      assert.equal(await field.inputValue(), beside("report.html"));
      await field.press("Enter");
      await question.getByRole("button", { name: "是" }).click();
      await exported(page, `HTML 已导出至 ${beside("report.html")}（1 条警告）`);
      assert.match(readFileSync(beside("report.html"), "utf8"), /<title>report<\/title>/);

      await toolbarButton(page, "导出 HTML").click();
      assert.equal(await saveProposed(page), beside("report (1).html"));
      await exported(page, `HTML 已导出至 ${beside("report (1).html")}（1 条警告）`);
      assert.deepEqual(await seen(), [
        "success: 依赖就绪，正在转换文档...",
        `success: HTML 已导出至 ${beside("report.html")}（1 条警告）`,
        "success: 依赖就绪，正在转换文档...",
        `success: HTML 已导出至 ${beside("report (1).html")}（1 条警告）`,
      ]);
      page.problems = page.problems.filter((p) => !/Content Security Policy/.test(p));
      assertClean(page);
      await page.close();
    },
  );

  test(
    'DOCX goes to the path chosen in the page, with ".docx" added; blank text and cancelling say nothing more',
    { timeout: 120_000 },
    async () => {
      const page = await editorPage(browser, server);
      const seen = await recordingToasts(page);
      await openEditor(page, server, "blank.md");
      await toolbarButton(page, "导出 Docx").click();
      await toast(page, "warning", "无内容可导出");
      assert.equal(await page.getByRole("dialog").count(), 0);

      await openEditor(page, server, "report.md");
      const dialog = page.getByRole("dialog");
      await toolbarButton(page, "导出 Docx").click();
      await dialog.waitFor({ timeout: DIALOG_TIMEOUT_MS });
      assert.match(await dialog.textContent(), /选择保存路径/);
      assert.equal(await dialog.getByRole("textbox", { name: "路径" }).inputValue(), beside("report.docx"));
      await page.keyboard.press("Escape");
      await dialog.waitFor({ state: "hidden" });
      await page.getByText("处理中...").waitFor({ state: "hidden" });

      await toolbarButton(page, "导出 Docx").click();
      await saveAs(page, join(server.home, "out"));
      await exported(page, "导出 Docx 成功");
      assert.deepEqual(await seen(), [
        "warning: 无内容可导出",
        "success: 依赖就绪，正在转换文档...",
        `success: 导出 Docx 成功：${join(server.home, "out.docx")}`,
      ]);
      const xml = zipEntries(join(server.home, "out.docx")).get("word/document.xml").toString("utf8");
      assert.match(xml, /Intro &amp; &lt;Overview&gt;/);
      assertClean(page);
      await page.close();
    },
  );

  test("both exports carry only images, and name every file they left out", { timeout: 120_000 }, async () => {
    // A shared document whose images name the reader's other files.
    const key = join(server.home, ".ssh/id_rsa");
    writeTree(server.home, { ".ssh/id_rsa": "-----BEGIN OPENSSH PRIVATE KEY-----\nSECRET-KEY\n" });
    writeTree(server.workspace, {
      "shared.md": `![Chart](chart.png)\n\n![a](/etc/passwd) ![b](notes.png) ![c](${key})\n\n<img src="/etc/hostname">\n`,
    });
    const page = await editorPage(browser, server);
    await openEditor(page, server, "shared.md");
    const refused = ["/etc/passwd", "notes.png", key].map((name) => `未嵌入：${name} 不是图片`);
    const warnings = page.getByRole("region", { name: "导出警告" });
    const secrets = /root:x:0:0|SECRET-NOTES|SECRET-KEY|BEGIN OPENSSH/;

    await toolbarButton(page, "导出 HTML").click();
    await saveAs(page, beside("shared.html"));
    await exported(page, `HTML 已导出至 ${beside("shared.html")}`);
    for (const text of [...refused, "未嵌入：/etc/hostname 不是图片"]) await warnings.getByText(text).waitFor();
    const html = readFileSync(beside("shared.html"), "utf8");
    assert.doesNotMatch(html, secrets);
    assert.equal(html.match(/<img [^>]*src="data:image\/png;base64,/g)?.length, 1, "the chart alone is inside");

    await page.getByText("处理中...").waitFor({ state: "hidden" });
    await toolbarButton(page, "导出 Docx").click();
    await saveAs(page, beside("shared.docx"));
    await exported(page, "导出 Docx 成功");
    for (const text of refused) await warnings.getByText(text).waitFor();
    const entries = zipEntries(beside("shared.docx"));
    const media = [...entries.keys()].filter((name) => name.startsWith("word/media/"));
    assert.deepEqual(
      media.map((name) => entries.get(name)),
      [gradientPng()],
    );
    for (const [name, bytes] of entries) assert.doesNotMatch(bytes.toString("latin1"), secrets, name);
    assertClean(page);
    await page.close();
  });

  test(
    '"Xref" labels a figure, "@fig" offers it, and the export resolves the reference',
    { timeout: 120_000 },
    async (t) => {
      const page = await editorPage(browser, server);
      const content = await openEditor(page, server, "refs.md");
      await toolbarButton(page, "格式化交叉引用").click();
      await toast(page, "success", "交叉引用已格式化");
      const id = /\{#fig:(fig-[a-z0-9]{8})\}/.exec(await editorText(page))?.[1];
      assert.ok(id, await editorText(page));

      await content.click();
      await page.keyboard.press("Control+End");
      await page.keyboard.type("@fig");
      const option = page.locator(".cm-tooltip-autocomplete li", { hasText: "Chart" });
      await option.waitFor();
      t.diagnostic(`screenshot: ${await shot(page, "export-completion")}`);
      await page.keyboard.press("Enter");
      await page.keyboard.type(" and [@fig:" + id + "].");
      assert.ok((await editorText(page)).endsWith(`See @fig:${id} and [@fig:${id}].`));

      // The hover box names what the bracketed reference points to.
      const spot = await content.evaluate((root, needle) => {
        const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
        let last = null;
        for (let node = walker.nextNode(); node; node = walker.nextNode())
          if (node.textContent.includes(needle)) last = node;
        const range = document.createRange();
        const at = last.textContent.lastIndexOf(needle) + 2;
        range.setStart(last, at);
        range.setEnd(last, at + 1);
        const rect = range.getBoundingClientRect();
        return { x: rect.x + rect.width / 2, y: rect.y + rect.height / 2 };
      }, id);
      await page.mouse.move(spot.x, spot.y);
      await page.locator(".cm-reference-hover", { hasText: "图片: Chart" }).waitFor();
      await page.mouse.move(0, 0);

      await toolbarButton(page, "导出 HTML").click();
      await saveProposed(page);
      await exported(page, `HTML 已导出至 ${beside("refs.html")}`);
      const html = readFileSync(beside("refs.html"), "utf8");
      assert.doesNotMatch(html, /@fig:/);
      // Both the bare reference from the completion and the bracketed one become the numbered link.
      assert.equal(html.split(`<a href="#fig:${id}">图 1</a>`).length, 3, html);
      assert.match(html, /<figcaption[^>]*>图 1: Chart<\/figcaption>/);
      assertClean(page);
      await page.close();
    },
  );
});
