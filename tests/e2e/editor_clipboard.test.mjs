// The editor's clipboard in Chromium against `penvara --serve`: a pasted image is stored and linked,
// the image button without an image, and tab-separated text pasted as a table.
import assert from 'node:assert/strict';
import { readdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { launchBrowser, startServer, stopServer } from './support.mjs';
import { editorPage, editorText, openEditor, toolbarButton } from './editor_page.mjs';
import { assertClean, gradientPng, shot, toast, writeTree } from './workspace_page.mjs';

let browser;
let server;
before(async () => {
  browser = await launchBrowser();
  server = await startServer();
  writeTree(server.workspace, { 'notes.md': '# Notes\n\nfirst line\n' });
});
after(async () => {
  await browser?.close();
  if (server) await stopServer(server);
});

describe('clipboard', () => {
  test('a pasted image is stored in imgs and linked at the cursor', { timeout: 30_000 }, async (t) => {
    const page = await editorPage(browser, server);
    const content = await openEditor(page, server, 'notes.md');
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
    const page = await editorPage(browser, server);
    await openEditor(page, server, 'notes.md');
    await page.evaluate(() => navigator.clipboard.writeText('just text'));
    await toolbarButton(page, '插入图片').click();
    await toast(page, 'warning', '剪贴板中未发现图片');
    assertClean(page);
    await page.close();
  });

  test('pasted tab-separated lines become a table; a single line pastes as text', { timeout: 30_000 }, async () => {
    const page = await editorPage(browser, server);
    const content = await openEditor(page, server, 'notes.md');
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
