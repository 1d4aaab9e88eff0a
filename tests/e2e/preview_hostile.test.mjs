// A hostile document in the preview, in Chromium against `penvara --serve`: script elements, handlers,
// script addresses, frames, forms, meta refresh, <base>, CSS tricks and KaTeX's trust-bound commands must
// run nothing, navigate nowhere, load nothing from outside and make no bridge call.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { ROOT, launchBrowser, startServer, stopServer } from './support.mjs';
import { editorPage, openEditor, toolbarButton } from './editor_page.mjs';
import { onPage, preview, settled } from './preview_page.mjs';
import { assertClean, shot, writeTree } from './workspace_page.mjs';

const FILES = {
  'plain.md': '# Plain\n',
  'hostile.md': readFileSync(join(ROOT, 'tests/e2e/fixtures/hostile.md')),
};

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

describe('a hostile document', () => {
  test('runs nothing, navigates nowhere, loads nothing from outside and makes no bridge call', () =>
    onPage(browser, (b) => editorPage(b, server), async (page) => {
      // Switch the preview off first, so the document is rendered only once everything below is watched.
      await openEditor(page, server, 'plain.md');
      if ((await preview(page).count()) > 0) await toolbarButton(page, '预览 (Ctrl+P)').click();
      await openEditor(page, server, 'hostile.md');
      const address = page.url();

      const seen = { dialogs: [], navigations: [], popups: [], calls: [], requests: [] };
      page.on('dialog', (dialog) => {
        seen.dialogs.push(dialog.message());
        void dialog.dismiss();
      });
      page.on('framenavigated', (frame) => seen.navigations.push(frame.url()));
      page.context().on('page', (opened) => seen.popups.push(opened.url()));
      page.on('request', (request) => {
        const url = request.url();
        if (url.startsWith(`${server.origin}/api/call`)) {
          const { method } = JSON.parse(request.postData() ?? '{}');
          if (method !== 'filemanager.FileManager.SaveConfig') seen.calls.push(method ?? url);
        } else if (/^https?:/.test(url) && !url.startsWith(server.origin)) {
          // Same-origin loads are the page's own files and routes; other schemes are refused, never loaded.
          seen.requests.push(url);
        }
      });

      await toolbarButton(page, '预览 (Ctrl+P)').click();
      const pane = preview(page);
      await pane.locator('h1', { hasText: 'Hostile document' }).waitFor();
      await settled(page);
      for (const link of await pane.locator('.hostile').all()) {
        await link.click({ force: true });
      }
      await pane.locator('a', { hasText: 'hover me' }).hover();
      await pane.locator('.katex').first().click({ force: true });
      await page.waitForTimeout(1000);

      assert.equal(await page.evaluate(() => window.__pwned), undefined);
      assert.deepEqual(seen.dialogs, []);
      assert.deepEqual(seen.navigations, []);
      assert.deepEqual(seen.popups, []);
      assert.deepEqual(seen.calls, []);
      assert.deepEqual(seen.requests, []);
      assert.equal(page.url(), address);
      assert.equal(page.frames().length, 1, 'no frame was made');
      // What remains is harmless: no script-carrying elements or attributes, KaTeX without links or data.
      const leftovers = await pane.evaluate((root) => ({
        elements: root.querySelectorAll('script, iframe, object, embed, meta, base, link').length,
        handlers: [...root.querySelectorAll('*')].flatMap((e) => e.getAttributeNames().filter((n) => n.startsWith('on'))),
        scriptAddresses: [...root.querySelectorAll('[href], [src], [action], [formaction], [xlink\\:href]')]
          .flatMap((e) => e.getAttributeNames().map((n) => e.getAttribute(n)))
          .filter((v) => /^\s*(javascript|vbscript|data:text)/i.test(v ?? '')),
        katexLinks: root.querySelectorAll('.katex a, .katex [data-onclick], .katex .hostile').length,
        stillShown: root.textContent.includes('The end.'),
    }));
    assert.deepEqual(leftovers, { elements: 0, handlers: [], scriptAddresses: [], katexLinks: 0, stillShown: true });
    await shot(page, 'preview-hostile');
    // Blocked loads and the policy's refusals (the form) are expected; nothing else may be reported.
    page.problems = page.problems.filter((p) => !/Failed to load resource|Content Security Policy/.test(p));
    assertClean(page);
    }));
});
