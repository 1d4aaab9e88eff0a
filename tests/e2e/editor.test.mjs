// The editor in Chromium against `penvara --serve`: typing and saving (file, notification, images
// index), pasting an image from the clipboard, tab-separated text as a table, the toolbar's counts and
// zoom limits, Ctrl+W, and the browser's leave-page question while a tab is modified.
import assert from 'node:assert/strict';
import { readdirSync, readFileSync, rmSync } from 'node:fs';
import { basename, join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { launchBrowser, startServer, stopServer } from './support.mjs';
import { ACCENT, assertClean, gradientPng, openWorkspacePage, row, shot, styleOf, toast, writeTree } from './workspace_page.mjs';

let browser;
let server;
before(async () => {
  browser = await launchBrowser();
  server = await startServer();
  writeTree(server.workspace, {
    'notes.md': '# Notes\n\nfirst line\n',
    'crlf.md': 'one\r\ntwo\r\n',
    'pic.png': gradientPng(),
  });
});
after(async () => {
  await browser?.close();
  if (server) await stopServer(server);
});

async function editorPage() {
  const page = await openWorkspacePage(browser, server);
  await page.context().grantPermissions(['clipboard-read', 'clipboard-write'], { origin: server.origin });
  return page;
}

/** Opens a file from the tree and waits for its editor. */
async function openEditor(page, name) {
  await row(page, join(server.workspace, name)).click();
  await page.locator('.tab.active', { hasText: basename(name) }).waitFor();
  const content = page.locator('.cm-content');
  await content.waitFor();
  return content;
}

const counts = (page) => page.locator('.editor-toolbar .counts > span').allTextContents();
const button = (page, title) => page.locator(`.editor-toolbar button[title="${title}"]`);
/** The editor's text as drawn (the test documents are short enough to be drawn whole). */
const editorText = async (page) => (await page.locator('.cm-content .cm-line').allTextContents()).join('\n');

describe('editing and saving', () => {
  test('typed text reaches the tab after 300 ms; Ctrl+S writes it, says so and indexes its images', { timeout: 30_000 }, async (t) => {
    const page = await editorPage();
    const content = await openEditor(page, 'notes.md');
    assert.deepEqual(await counts(page), ['4 Ln', '20 Ch', '字号 14']);
    await content.click();
    await page.keyboard.press('Control+End');
    await page.keyboard.type('typed ![](http://localhost:10751/abc.png)');
    // Saving right after typing writes the last keystrokes too.
    await page.keyboard.press('Control+s');
    await toast(page, 'success', '已保存');
    const expected = '# Notes\n\nfirst line\ntyped ![](http://localhost:10751/abc.png)';
    assert.equal(readFileSync(join(server.workspace, 'notes.md'), 'utf8'), expected);
    const index = JSON.parse(readFileSync(join(server.workspace, 'imgs', 'images.json'), 'utf8'));
    assert.ok(JSON.stringify(index).includes('abc.png'), JSON.stringify(index));
    assert.equal(await page.locator('.tab.active .tab-close.modified').count(), 0);

    await page.keyboard.type('!');
    await page.locator('.tab.active .tab-close.modified').waitFor();
    assert.deepEqual(await counts(page), ['4 Ln', `${expected.length + 1} Ch`, '字号 14']);
    await page.keyboard.press('Shift+Home');
    const selected = page.locator('.editor-toolbar .counts .selected');
    await selected.waitFor();
    assert.equal(await selected.textContent(), `选中 ${'typed ![](http://localhost:10751/abc.png)!'.length}`);
    assert.equal(await styleOf(selected, 'color'), ACCENT);
    assert.equal(await styleOf(page.locator('.editor-toolbar .counts'), 'font-size'), '11px');
    t.diagnostic(`screenshot: ${await shot(page, 'editor-typed')}`);
    assertClean(page);
    await page.close();
  });

  test('a file with CR LF line ends is written with LF once edited', { timeout: 30_000 }, async () => {
    const page = await editorPage();
    const content = await openEditor(page, 'crlf.md');
    await content.click();
    await page.keyboard.press('Control+End');
    await page.keyboard.type('three');
    await page.keyboard.press('Control+s');
    await toast(page, 'success', '已保存');
    assert.equal(readFileSync(join(server.workspace, 'crlf.md'), 'utf8'), 'one\ntwo\nthree');
    assertClean(page);
    await page.close();
  });

  test('a failed save says so and keeps the tab modified', { timeout: 30_000 }, async () => {
    writeTree(server.workspace, { 'gone/doomed.md': 'x' });
    const page = await editorPage();
    await row(page, join(server.workspace, 'gone')).click();
    const content = await openEditor(page, 'gone/doomed.md');
    // The folder disappears under the open tab, so the write must fail.
    rmSync(join(server.workspace, 'gone'), { recursive: true });
    await content.click();
    await page.keyboard.type('y');
    await page.keyboard.press('Control+s');
    await page.locator('.toast.error', { hasText: /^保存失败: / }).waitFor();
    await page.locator('.tab.active .tab-close.modified').waitFor();
    await page.close();
  });
});

describe('clipboard', () => {
  test('a pasted image is stored in imgs and linked at the cursor', { timeout: 30_000 }, async (t) => {
    const page = await editorPage();
    const content = await openEditor(page, 'notes.md');
    const png = gradientPng(40, 30).toString('base64');
    await page.evaluate(async (data) => {
      const bytes = Uint8Array.from(atob(data), (c) => c.charCodeAt(0));
      await navigator.clipboard.write([new ClipboardItem({ 'image/png': new Blob([bytes], { type: 'image/png' }) })]);
    }, png);
    await content.click();
    await page.keyboard.press('Control+End');
    await page.keyboard.press('Control+v');
    await toast(page, 'success', '图片已保存');
    const stored = readdirSync(join(server.workspace, 'imgs')).filter((n) => n.endsWith('.png'));
    assert.equal(stored.length, 1);
    assert.ok((await editorText(page)).endsWith(`![](http://localhost:10751/${stored[0]})`));
    t.diagnostic(`screenshot: ${await shot(page, 'editor-pasted-image')}`);
    assertClean(page);
    await page.close();
  });

  test('the image button warns when the clipboard holds no image', { timeout: 30_000 }, async () => {
    const page = await editorPage();
    await openEditor(page, 'notes.md');
    await page.evaluate(() => navigator.clipboard.writeText('just text'));
    await button(page, '插入图片').click();
    await toast(page, 'warning', '剪贴板中未发现图片');
    assertClean(page);
    await page.close();
  });

  test('pasted tab-separated lines become a table; a single line pastes as text', { timeout: 30_000 }, async () => {
    const page = await editorPage();
    const content = await openEditor(page, 'notes.md');
    await content.click();
    await page.keyboard.press('Control+End');
    await page.evaluate(() => navigator.clipboard.writeText('a\tb'));
    await page.keyboard.press('Control+v');
    await page.evaluate(() => navigator.clipboard.writeText('h1\th2\n1\t2\t3\n'));
    await page.keyboard.press('Enter');
    await page.keyboard.press('Control+v');
    await toast(page, 'success', '表格已插入');
    assert.ok((await editorText(page)).endsWith('a\tb\n| h1 | h2 |  |\n| --- | --- | --- |\n| 1 | 2 | 3 |\n'));
    assertClean(page);
    await page.close();
  });
});

describe('toolbar and keys', () => {
  test('zoom stops at 10 and 32 and starts at 14 in a new editor', { timeout: 30_000 }, async (t) => {
    const page = await editorPage();
    const content = await openEditor(page, 'notes.md');
    const fontSize = () => styleOf(content, 'font-size');
    assert.equal(await fontSize(), '14px');
    for (let i = 0; i < 4; i++) await button(page, '减小字体').click();
    assert.equal(await fontSize(), '10px');
    assert.equal((await counts(page)).at(-1), '字号 10');
    for (let i = 0; i < 12; i++) await button(page, '增大字体').click();
    assert.equal(await fontSize(), '32px');
    assert.equal((await counts(page)).at(-1), '字号 32');
    t.diagnostic(`screenshot: ${await shot(page, 'editor-zoom-32')}`);
    await row(page, join(server.workspace, 'pic.png')).click();
    await page.locator('.image-viewer img').waitFor();
    await openEditor(page, 'notes.md');
    assert.equal(await fontSize(), '14px');
    assertClean(page);
    await page.close();
  });

  test('the toolbar shows its groups with the given labels, tooltips and colours', { timeout: 30_000 }, async () => {
    const page = await editorPage();
    await openEditor(page, 'notes.md');
    const titles = await page.locator('.editor-toolbar button').evaluateAll((all) => all.map((b) => b.title));
    assert.deepEqual(titles, [
      '保存 (Ctrl+S)', '减小字体', '增大字体', '斜体', '加粗', '加粗斜体', '插入表格', '插入图片', '转换数学公式',
      '格式化交叉引用', '启动 P2T 服务', '预览 (Ctrl+P)', '大纲', '导出 Docx', '导出 HTML',
    ]);
    assert.equal(await page.locator('.editor-toolbar .divider').count(), 6);
    assert.equal(await styleOf(button(page, '斜体'), 'color'), 'rgb(102, 217, 239)');
    assert.equal(await styleOf(button(page, '加粗'), 'color'), 'rgb(255, 209, 102)');
    assert.equal(await styleOf(button(page, '加粗斜体'), 'color'), 'rgb(255, 122, 182)');
    assert.equal((await button(page, '启动 P2T 服务').textContent()).trim(), '🔌');
    assertClean(page);
    await page.close();
  });

  test('emphasis, mathematics delimiters and their colours', { timeout: 30_000 }, async () => {
    const page = await editorPage();
    const content = await openEditor(page, 'notes.md');
    await content.click();
    await page.keyboard.press('Control+End');
    await button(page, '加粗').click();
    await page.keyboard.type('word');
    await page.keyboard.press('End');
    await page.keyboard.type(' \\( x^2 \\) and \\( f(x) \\)');
    await button(page, '转换数学公式').click();
    await toast(page, 'success', '数学公式语法已转换');
    assert.ok((await editorText(page)).endsWith('**word** $x^2$ and \\( f(x) \\)'));
    assert.equal(await styleOf(page.locator('.cm-emphasis-bold'), 'color'), 'rgb(255, 209, 102)');
    // One undo step brings the delimiters back.
    await page.keyboard.press('Control+z');
    assert.ok((await editorText(page)).endsWith('**word** \\( x^2 \\) and \\( f(x) \\)'));
    assertClean(page);
    await page.close();
  });

  test('Ctrl+P switches the preview and saves the setting; Ctrl+W closes without asking', { timeout: 30_000 }, async () => {
    const page = await editorPage();
    const content = await openEditor(page, 'notes.md');
    await content.click();
    await page.keyboard.press('Control+p');
    await page.locator('.editor-toolbar button.active[title="预览 (Ctrl+P)"]').waitFor();
    await page.locator('.preview-pane-box').waitFor();
    const settings = () => JSON.parse(readFileSync(join(server.home, '.tolvex', 'penvara.json'), 'utf8'));
    await page.waitForFunction(() => true);
    assert.equal(settings().showPreview, true);
    await page.keyboard.press('Control+p');
    await page.locator('.preview-pane-box').waitFor({ state: 'detached' });
    await page.keyboard.type('z');
    await page.locator('.tab.active .tab-close.modified').waitFor();
    await page.keyboard.press('Control+w');
    await page.locator('.tab').first().waitFor({ state: 'detached' });
    assertClean(page);
    await page.close();
  });
});

test('leaving the page while a tab is modified asks first', { timeout: 30_000 }, async () => {
  const page = await editorPage();
  const content = await openEditor(page, 'notes.md');
  await content.click();
  await page.keyboard.type('unsaved');
  await page.locator('.tab.active .tab-close.modified').waitFor();
  const asked = new Promise((resolve) => page.once('dialog', async (d) => resolve(d.type()) || (await d.dismiss())));
  await page.close({ runBeforeUnload: true });
  assert.equal(await asked, 'beforeunload');
  assert.equal(page.isClosed(), false);
  // Saved, the page leaves without a question.
  await page.keyboard.press('Control+s');
  await toast(page, 'success', '已保存');
  await page.close({ runBeforeUnload: true });
  await page.waitForEvent('close');
});
