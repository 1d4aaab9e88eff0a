// Code stays code, in Chromium against `penvara --serve`: pasting into a fence and a grid outside it,
// Ctrl+Shift+V, cross-reference labels around code (twice), the preview of a fence still open while
// typing, and the shortcuts with Caps Lock on.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "./runner.mjs";
import { launchBrowser, startServer, stopServer } from "./support.mjs";
import { editorPage, editorText, openEditor, toolbarButton } from "./editor_page.mjs";
import { assertClean, shot, toast, writeTree } from "./workspace_page.mjs";

const LABELLED_CODE = "```\n![c](d.png)\n$$x$$\n| a | b |\n|---|---|\n```\n\nInline `![e](f.png)` here.\n";

let browser;
let server;
before(async () => {
  browser = await launchBrowser();
  server = await startServer();
  writeTree(server.workspace, {
    "fence.md": "# Code\n\n```make\n\n```\n\nafter\n",
    "xref.md": `![a](x.png)\n\n${LABELLED_CODE}\n$$y$$\n`,
    "open.md": "Intro $a$\n\n",
    "caps.md": "caps\n",
  });
});
after(async () => {
  await browser?.close();
  if (server) await stopServer(server);
});

const fileText = (name) => readFileSync(join(server.workspace, name), "utf8");

async function save(page) {
  await page.keyboard.press("Control+s");
  await page.locator(".tab.active .tab-close.modified").waitFor({ state: "detached" });
}

describe("paste", () => {
  test("a tabbed code block pasted into a fence stays as it was; a grid outside becomes a table", async () => {
    const page = await editorPage(browser, server);
    const content = await openEditor(page, server, "fence.md");
    await content.click();
    await page.keyboard.press("Control+Home");
    for (let i = 0; i < 3; i++) await page.keyboard.press("ArrowDown");
    const rule = "all: x.o\n\tcc -o all x.o\n";
    const grid = "h1\th2\n1\t2\n";
    await page.evaluate((text) => navigator.clipboard.writeText(text), rule);
    await page.keyboard.press("Control+v");
    // Even a real grid stays text inside the fence.
    await page.evaluate((text) => navigator.clipboard.writeText(text), grid);
    await page.keyboard.press("Control+v");
    await page.keyboard.press("Control+End");
    await page.keyboard.press("Control+v");
    await toast(page, "success", "表格已插入");
    // Ctrl+Shift+V: the grid as plain text, outside code too.
    await page.keyboard.press("Control+Shift+v");
    await save(page);
    assert.equal(
      fileText("fence.md"),
      `# Code\n\n\`\`\`make\n${rule}${grid}\n\`\`\`\n\nafter\n| h1 | h2 |\n| --- | --- |\n| 1 | 2 |\n${grid}`,
    );
    assert.equal(await page.locator(".toast.success", { hasText: "表格已插入" }).count(), 1);
    assertClean(page);
    await page.close();
  });
});

test("Xref labels what stands outside code only, and a second run changes nothing", async () => {
  const page = await editorPage(browser, server);
  await openEditor(page, server, "xref.md");
  await toolbarButton(page, "格式化交叉引用").click();
  await toast(page, "success", "交叉引用已格式化");
  const once = await editorText(page);
  await save(page);
  const saved = fileText("xref.md");
  assert.match(saved, /^!\[a\]\(x\.png\)\{#fig:fig-[a-z0-9]{8}\}\n/);
  assert.match(saved, /\$\$y\$\$ \n\{#eq:eq-[a-z0-9]{8}\}\n$/);
  assert.ok(saved.includes(`\n${LABELLED_CODE}`), saved);
  await toolbarButton(page, "格式化交叉引用").click();
  assert.equal(await editorText(page), once);
  assert.equal(await page.locator(".tab.active .tab-close.modified").count(), 0);
  assertClean(page);
  await page.close();
});

test("the preview of a fence still open shows its code as typed and nothing of its own", async (t) => {
  const page = await editorPage(browser, server);
  const content = await openEditor(page, server, "open.md");
  await page.keyboard.press("Control+p");
  const preview = page.locator(".preview-pane-box");
  await preview.locator(".katex").first().waitFor();
  await content.click();
  await page.keyboard.press("Control+End");
  await page.keyboard.type("```js\nlet p = $x$ + $$y$$;\n");
  await preview.locator("pre code", { hasText: "let p = $x$ + $$y$$;" }).waitFor();
  const shown = await preview.innerText();
  assert.doesNotMatch(shown, /MATH|CODE(BLOCK|INLINE)|\uE000/);
  assert.equal(await preview.locator(".katex").count(), 1);
  t.diagnostic(`screenshot: ${await shot(page, "preview-open-fence")}`);
  assertClean(page);
  await page.close();
});

test("Ctrl+S and Ctrl+P act with Caps Lock on; with Shift they do not", async () => {
  const page = await editorPage(browser, server);
  const content = await openEditor(page, server, "caps.md");
  await content.click();
  await page.keyboard.press("Control+End");
  await page.keyboard.type("x");
  await page.locator(".tab.active .tab-close.modified").waitFor();
  // With Caps Lock on the letter arrives in upper case without Shift.
  await page.evaluate(() => {
    window.seenKeys = [];
    window.addEventListener("keydown", (e) => e.key.length === 1 && window.seenKeys.push([e.key, e.shiftKey]));
  });
  await page.keyboard.press("Control+Shift+S");
  await page.keyboard.press("Control+S");
  await page.locator(".tab.active .tab-close.modified").waitFor({ state: "detached" });
  assert.deepEqual(await page.evaluate(() => window.seenKeys), [
    ["S", true],
    ["S", false],
  ]);
  assert.equal(fileText("caps.md"), "caps\nx");
  assert.equal(await page.locator(".toast.success", { hasText: "已保存" }).count(), 1);
  // The preview setting outlives the page, so Ctrl+P is checked by the change it makes.
  const previewWasOn = (await page.locator(".preview-pane-box").count()) > 0;
  await page.keyboard.press("Control+P");
  await page.locator(".preview-pane-box").waitFor({ state: previewWasOn ? "detached" : "visible" });
  assertClean(page);
  await page.close();
});
