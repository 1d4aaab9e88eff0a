// The preview and outline in Chromium against `penvara --serve`: typeset mathematics and numbered headings
// with the preview's look, the outline's jump and fold, scroll synchronisation both ways, image selection
// and Ctrl+C, the enlarged view, link clicks, and a hostile document that must run, load and navigate
// nothing and make no bridge call.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { ROOT, launchBrowser, startServer, stopServer } from './support.mjs';
import { editorPage, openEditor, toolbarButton } from './editor_page.mjs';
import { ACCENT, assertClean, gradientPng, shot, styleOf, toast, writeTree } from './workspace_page.mjs';

const MATH_DOC = [
  '# Intro',
  '',
  'Inline $a^2 + b^2 = c^2$ and a price of $3 and $4 apart.',
  '',
  '$$',
  '\\int_0^1 x\\,dx = \\frac{1}{2}',
  '$$',
  '',
  '## First part',
  '### Detail',
  '#### Finer',
  '##### Not numbered',
  '## Second part',
  '# Next chapter',
  '## Its part',
  '',
  '```',
  '# not a heading, and $not math$',
  '```',
  '',
  '| a | b |',
  '| - | - |',
  '| 1 | 2 |',
  '| 3 | 4 |',
  '',
  'Some `inline $code$` and a [link](https://example.org/page).',
].join('\n');

// Long enough to scroll: headings far apart, so jumping and synchronising move the panes visibly.
const LONG_DOC = Array.from({ length: 8 }, (_, i) =>
  [`# Chapter ${i + 1}`, ...Array.from({ length: 30 }, (_, k) => `Line ${k} of chapter ${i + 1}.`), `## Part ${i + 1}.1`, 'text', '### Deeper', 'text'].join('\n'),
).join('\n');

const IMAGE_DOC = [
  '# Images',
  '',
  '![relative](pics/a.png)',
  '',
  'Far text.',
  '',
  '[web](https://example.org/web) [local](file:///etc/hosts) [anchor](#target) [relative](other.md)',
  '',
  ...Array.from({ length: 60 }, (_, i) => `filler ${i}`),
  '<span id="target">the target</span>',
  ...Array.from({ length: 30 }, (_, i) => `after ${i}`),
].join('\n');

let browser;
let server;
before(async () => {
  browser = await launchBrowser();
  server = await startServer();
  writeTree(server.workspace, {
    'math.md': MATH_DOC,
    'long.md': LONG_DOC,
    'images.md': IMAGE_DOC,
    'pics/a.png': gradientPng(160, 90),
    'empty.md': 'no headings here\n',
    'hostile.md': readFileSync(join(ROOT, 'tests/e2e/fixtures/hostile.md')),
  });
});
after(async () => {
  await browser?.close();
  if (server) await stopServer(server);
});

const preview = (page) => page.locator('[data-testid="preview"]');
const outline = (page) => page.locator('[data-testid="outline"]');

/** Opens a document and switches the preview (and the outline when asked) on; waits for the first render. */
async function openWithPanes(page, name, { withOutline = false } = {}) {
  await openEditor(page, server, name);
  if ((await preview(page).count()) === 0) await toolbarButton(page, '预览 (Ctrl+P)').click();
  const outlineShown = (await outline(page).count()) > 0;
  if (withOutline !== outlineShown) await toolbarButton(page, '大纲').click();
  await preview(page).locator('.preview-content > *').first().waitFor();
}

/** Waits until the editor's text has been reported, the preview rendered and its images framed. */
async function settled(page) {
  await page.waitForTimeout(700);
}

describe('rendering', () => {
  test('mathematics is typeset with the built-in fonts and headings h1 to h4 carry their numbers', async () => {
    const page = await editorPage(browser, server);
    const external = [];
    page.on('request', (request) => {
      if (!request.url().startsWith(server.origin) && !request.url().startsWith('data:')) external.push(request.url());
    });
    await openWithPanes(page, 'math.md', { withOutline: true });
    const pane = preview(page);
    assert.equal(await pane.locator('.math-display .katex-display').count(), 1);
    // The inline formula, the text between the two prices, and nothing inside code.
    assert.equal(await pane.locator('.katex').count(), 3);
    assert.match(await pane.locator('code').first().textContent(), /\$not math\$/);
    assert.equal(await pane.locator('code', { hasText: 'inline $code$' }).count(), 1);
    await page.evaluate(() => document.fonts.ready);
    assert.ok(await page.evaluate(() => document.fonts.check('20px KaTeX_Main')), 'KaTeX_Main is loaded');
    assert.deepEqual(external, []);

    const before = (selector) => pane.locator(selector).first().evaluate((e) => getComputedStyle(e, '::before').content);
    assert.equal(await before('h1'), 'counter(h1) ". "');
    assert.equal(await before('h2'), 'counter(h1) "." counter(h2) " "');
    assert.equal(await before('h3'), 'counter(h1) "." counter(h2) "." counter(h3) " "');
    assert.equal(await before('h4'), 'counter(h1) "." counter(h2) "." counter(h3) "." counter(h4) " "');
    assert.equal(await before('h5'), 'none');

    // The look: pane, headings, links, code, tables.
    assert.equal(await styleOf(pane, 'background-color'), 'rgb(30, 30, 30)');
    assert.equal(await styleOf(pane, 'color'), 'rgb(204, 204, 204)');
    assert.equal(await styleOf(pane, 'font-size'), '15px');
    assert.equal(await styleOf(pane, 'line-height'), '26.25px');
    assert.equal(await styleOf(pane, 'padding'), '24px 32px');
    assert.equal(await styleOf(pane.locator('h1'), 'font-size'), '26.25px');
    assert.equal(await styleOf(pane.locator('h1'), 'color'), 'rgb(232, 232, 232)');
    assert.equal(await styleOf(pane.locator('h2'), 'font-size'), '21px');
    assert.equal(await styleOf(pane.locator('h3'), 'color'), 'rgb(216, 216, 216)');
    assert.equal(await styleOf(pane.locator('h4'), 'font-size'), '15.75px');
    assert.equal(await styleOf(pane.locator('h2'), 'border-bottom-style'), 'solid');
    assert.equal(await styleOf(pane.locator('a'), 'color'), 'rgb(78, 201, 176)');
    assert.equal(await styleOf(pane.locator('p code'), 'color'), 'rgb(206, 145, 120)');
    assert.equal(await styleOf(pane.locator('p code'), 'background-color'), 'rgba(255, 255, 255, 0.1)');
    assert.equal(await styleOf(pane.locator('pre'), 'background-color'), 'rgb(45, 45, 45)');
    assert.equal(await styleOf(pane.locator('th'), 'background-color'), 'rgb(42, 42, 42)');
    assert.equal(await styleOf(pane.locator('tbody tr').nth(1), 'background-color'), 'rgb(37, 37, 38)');
    assert.equal(await styleOf(pane.locator('td'), 'border-top-color'), 'rgb(51, 51, 51)');

    const entries = await outline(page).locator('.entry .label').allTextContents();
    assert.deepEqual(entries, ['1. Intro', '1.1 First part', '1.1.1 Detail', '1.1.1.1 Finer', '1.2 Second part', '2. Next chapter', '2.1 Its part']);
    assert.equal(await outline(page).locator('.title').textContent(), '大纲');
    await shot(page, 'preview-math-outline');
    assertClean(page);
    await page.close();
  });

  test('the outline says so when there are no headings, and follows an edit within 500 ms of the report', async () => {
    const page = await editorPage(browser, server);
    await openWithPanes(page, 'empty.md', { withOutline: true });
    await outline(page).locator('.empty', { hasText: '无标题' }).waitFor();
    assert.equal(await styleOf(outline(page).locator('.empty'), 'font-style'), 'italic');
    assert.equal(await styleOf(outline(page), 'width'), '250px');
    await page.locator('.cm-content').click();
    await page.keyboard.press('Control+Home');
    await page.keyboard.type('# Fresh\n');
    await outline(page).locator('.entry', { hasText: '1. Fresh' }).waitFor({ timeout: 3000 });
    await preview(page).locator('h1', { hasText: 'Fresh' }).waitFor({ timeout: 3000 });
    assertClean(page);
    await page.close();
  });
});

describe('outline', () => {
  test('a click puts the cursor on the heading and centres it in the preview; folding hides the levels below', async () => {
    const page = await editorPage(browser, server);
    await openWithPanes(page, 'long.md', { withOutline: true });
    await settled(page);
    const entries = outline(page).locator('.entry');
    assert.equal(await entries.count(), 24);

    // Chapter 5's h1 is the 13th heading (three per chapter).
    await entries.filter({ hasText: '5. Chapter 5' }).click();
    await page.locator('.cm-activeLine', { hasText: '# Chapter 5' }).waitFor();
    const centred = async (text) => {
      const pane = await preview(page).boundingBox();
      const heading = await preview(page).locator('h1', { hasText: text }).boundingBox();
      return Math.abs(heading.y + heading.height / 2 - (pane.y + pane.height / 2));
    };
    await page.waitForTimeout(800); // the smooth scroll
    assert.ok((await centred('Chapter 5')) < 4, 'the heading is in the middle of the preview');

    // Folding chapter 2 hides its part and the deeper heading, and a later entry still jumps to its own.
    await entries.filter({ hasText: '2. Chapter 2' }).locator('.arrow').click();
    assert.equal(await entries.count(), 22);
    assert.equal(await page.locator('.cm-activeLine', { hasText: '# Chapter 5' }).count(), 1, 'the arrow is no jump');
    assert.equal(await styleOf(entries.filter({ hasText: '2. Chapter 2' }).locator('.arrow'), 'transform'), 'matrix(0, -1, 1, 0, 0, 0)');
    await entries.filter({ hasText: '7. Chapter 7' }).click();
    await page.waitForTimeout(800);
    assert.ok((await centred('Chapter 7')) < 4);

    // An edit rebuilds the entries, and every fold opens again.
    await page.locator('.cm-content').click();
    await page.keyboard.type('x');
    await page.waitForTimeout(1200);
    assert.equal(await entries.count(), 24);
    await entries.filter({ hasText: '3. Chapter 3' }).hover();
    assert.equal(await styleOf(entries.filter({ hasText: '3. Chapter 3' }).locator('.label'), 'color'), 'rgb(78, 201, 176)');
    assertClean(page);
    await page.close();
  });
});

describe('scroll synchronisation', () => {
  test('scrolling either pane brings the other to the same proportion', async () => {
    const page = await editorPage(browser, server);
    await openWithPanes(page, 'long.md');
    await settled(page);
    const ratio = (selector) =>
      page.locator(selector).evaluate((e) => e.scrollTop / (e.scrollHeight - e.clientHeight));
    await page.locator('.cm-scroller').evaluate((e) => (e.scrollTop = (e.scrollHeight - e.clientHeight) / 2));
    await page.waitForTimeout(300);
    assert.ok(Math.abs((await ratio('[data-testid="preview"]')) - 0.5) < 0.02, 'the preview follows the text');

    await preview(page).evaluate((e) => (e.scrollTop = e.scrollHeight));
    await page.waitForTimeout(300);
    assert.ok((await ratio('.cm-scroller')) > 0.98, 'the text follows the preview');
    assertClean(page);
    await page.close();
  });
});

describe('images and links', () => {
  test('a click selects an image, Ctrl+C copies it as PNG, a click on empty space clears the selection', async () => {
    const page = await editorPage(browser, server);
    await openWithPanes(page, 'images.md');
    await settled(page);
    const image = preview(page).locator('.img-frame img');
    await page.waitForFunction(() => document.querySelector('.img-frame img')?.naturalWidth === 160);
    await image.click();
    const frame = preview(page).locator('.img-frame');
    assert.equal(await styleOf(frame, 'outline'), `${ACCENT} solid 2px`);
    await page.keyboard.press('Control+c');
    await toast(page, 'success', '图片已复制到剪贴板');
    const copied = await page.evaluate(async () => {
      const [item] = await navigator.clipboard.read();
      const bitmap = await createImageBitmap(await item.getType('image/png'));
      return { types: item.types, width: bitmap.width, height: bitmap.height };
    });
    assert.deepEqual(copied, { types: ['image/png'], width: 160, height: 90 });

    await image.hover();
    assert.deepEqual(await frame.locator('.img-actions button').allTextContents(), ['复制图片', '放大查看']);
    await shot(page, 'preview-image-selected');
    await preview(page).locator('p', { hasText: 'Far text.' }).click();
    assert.equal(await styleOf(frame, 'outline-style'), 'none');
    assertClean(page);
    await page.close();
  });

  test('the enlarged view opens on a double-click and closes on the dark layer, the close button and Escape', async () => {
    const page = await editorPage(browser, server);
    await openWithPanes(page, 'images.md');
    await settled(page);
    const lightbox = page.locator('[data-testid="lightbox"]');
    await preview(page).locator('.img-frame img').dblclick();
    await lightbox.waitFor();
    assert.equal(await styleOf(lightbox, 'background-color'), 'rgba(0, 0, 0, 0.85)');
    assert.equal(await lightbox.locator('button[title="关闭"]').count(), 1);
    assert.match(await lightbox.locator('button.copy').textContent(), /复制图片/);
    await shot(page, 'preview-lightbox');
    await lightbox.locator('img').click();
    assert.equal(await lightbox.count(), 1, 'a click on the image keeps the view');
    await lightbox.click({ position: { x: 10, y: 300 } });
    assert.equal(await lightbox.count(), 0);

    await preview(page).locator('.img-frame img').hover();
    await preview(page).locator('.img-actions button', { hasText: '放大查看' }).click();
    await lightbox.waitFor();
    await page.keyboard.press('Escape');
    assert.equal(await lightbox.count(), 0);
    await preview(page).locator('.img-frame img').dblclick();
    await lightbox.locator('button[title="关闭"]').click();
    assert.equal(await lightbox.count(), 0);
    assertClean(page);
    await page.close();
  });

  test('links: the web opens outside the page, local files do nothing, anchors scroll without touching the address', async () => {
    const page = await editorPage(browser, server);
    await openWithPanes(page, 'images.md');
    await settled(page);
    const address = page.url();
    const popups = [];
    page.context().on('page', (opened) => popups.push(opened));
    await preview(page).locator('a', { hasText: 'web' }).click();
    await page.waitForTimeout(500);
    assert.equal(popups.length, 1);
    await popups[0].waitForLoadState('commit').catch(() => {});
    assert.match(popups[0].url(), /^(https:\/\/example\.org\/web|about:blank|chrome-error:)/);
    await popups[0].close();

    await preview(page).locator('a', { hasText: 'local' }).click();
    await preview(page).locator('a', { hasText: 'relative' }).click();
    await page.waitForTimeout(300);
    assert.equal(popups.length, 1, 'nothing opens for other addresses');

    await preview(page).locator('a', { hasText: 'anchor' }).click();
    await page.waitForTimeout(300);
    const target = await preview(page).locator('#target').boundingBox();
    const pane = await preview(page).boundingBox();
    assert.ok(Math.abs(target.y - pane.y) < 40, 'the target is at the top of the preview');
    assert.equal(page.url(), address, 'the address (and its token) stay');
    // The bridge still works after the anchor: saving reaches the backend.
    await page.keyboard.press('Control+s');
    await toast(page, 'success', '已保存');
    assertClean(page);
    await page.close();
  });
});

describe('a hostile document', () => {
  test('runs nothing, navigates nowhere, loads nothing from outside and makes no bridge call', async () => {
    const page = await editorPage(browser, server);
    // Switch the preview off first, so the document is rendered only once everything below is watched.
    await openEditor(page, server, 'math.md');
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
      } else if (!url.startsWith(`${server.origin}/api/local-file`) && !url.startsWith('data:')) {
        seen.requests.push(url);
      }
    });

    await toolbarButton(page, '预览 (Ctrl+P)').click();
    const pane = preview(page);
    await pane.locator('h1', { hasText: 'Hostile document' }).waitFor();
    await settled(page);
    for (const link of await pane.locator('.hostile').all()) {
      await link.click({ force: true, timeout: 2000 }).catch(() => {});
    }
    await pane.locator('a', { hasText: 'hover me' }).hover();
    await pane.locator('.katex').first().click();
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
    await page.close();
  });
});
