// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { buildExportPage, CONTENT_POLICY, PAGE_IDS } from './export_page';
import { PAGE_SCRIPT, PAGE_SCRIPT_SHA256 } from './page_script';
import { scriptDigest } from './script_digest.mjs';

const parse = (page: string) => new DOMParser().parseFromString(page, 'text/html');
const standalone = (body: string) => `<!DOCTYPE html><html><head><title>t</title></head><body>${body}</body></html>`;
const contents = (doc: Document) =>
  [...doc.querySelectorAll('#toc .toc-item')].map((e) => [
    e.className,
    e.querySelector('a')?.getAttribute('href'),
    e.textContent,
  ]);

describe('buildExportPage', () => {
  it('numbers h1–h3 in order, counting an early h2 from 0', () => {
    const body =
      '<h2 id="pre">Pre</h2><h1 id="a">A <code>x</code></h1><h2 id="a1">A1</h2><h3>A1a</h3><h4>Deep</h4><h3 id="a1b">A1b</h3><h1 id="b">B</h1><h3 id="b01">B01</h3><h2 id="b1">B1</h2>';
    const doc = parse(buildExportPage(standalone(body), 'doc'));
    expect(contents(doc)).toEqual([
      ['toc-item level-2', '#pre', '0.1 Pre'],
      ['toc-item level-1', '#a', '1. A x'],
      ['toc-item level-2', '#a1', '1.1 A1'],
      ['toc-item level-3', '#', '1.1.1 A1a'],
      ['toc-item level-3', '#a1b', '1.1.2 A1b'],
      ['toc-item level-1', '#b', '2. B'],
      ['toc-item level-3', '#b01', '2.0.1 B01'],
      ['toc-item level-2', '#b1', '2.1 B1'],
    ]);
    const article = doc.getElementById('content')!;
    expect(article.querySelector('h1#a')!.innerHTML).toBe('1. A x');
    expect(article.querySelector('h4')!.textContent).toBe('Deep');
  });

  it('keeps < and & in names and headings as text without changing the structure', () => {
    const doc = parse(buildExportPage(standalone('<h1 id="x">a &lt;b&gt; &amp; c</h1><p>after</p>'), 'R&D <draft>'));
    expect(doc.title).toBe('R&D <draft>');
    expect(doc.querySelector('.doc-title')!.textContent).toBe('R&D <draft>');
    expect(contents(doc)).toEqual([['toc-item level-1', '#x', '1. a <b> & c']]);
    expect(doc.querySelectorAll('#content > h1, #content > p').length).toBe(2);
    expect(doc.querySelectorAll('b, draft').length).toBe(0);
  });

  it('lays out the page parts and falls back to the default title', () => {
    const doc = parse(buildExportPage(standalone('<p>hi</p>'), ''));
    expect(doc.documentElement.lang).toBe('zh-CN');
    expect(doc.title).toBe('导出文档');
    expect(doc.querySelector('#toc-wrapper strong')!.textContent).toBe('文档导航');
    expect(doc.querySelector('#toc-wrapper + article#content.markdown-body > header.doc-title')!.textContent).toBe('');
    expect(doc.querySelector('#img-modal.img-modal > #img-modal-img')).not.toBeNull();
    expect(doc.querySelector('#img-modal .close')!.textContent).toBe('×');
    const toggle = doc.getElementById('toc-toggle')!;
    expect([toggle.getAttribute('aria-label'), toggle.textContent]).toEqual(['目录', '☰ 目录']);
  });

  it('lists a heading written as HTML without the line breaks of its source', () => {
    expect(parse(buildExportPage('<h1>\nRaw\n</h1>', 'n')).querySelector('#toc a')!.textContent).toBe('1. Raw');
  });

  it('takes the converter text itself when it has no body content', () => {
    expect(parse(buildExportPage('<h1>Bare</h1>', 'n')).querySelector('#content h1')!.textContent).toBe('1. Bare');
    expect(parse(buildExportPage('', 'n')).querySelectorAll('#content > *').length).toBe(1);
  });

  it('runs only its own script, pinned by digest, and loads nothing from anywhere', () => {
    const doc = parse(buildExportPage(standalone('<script>alert(1)</script><p>x</p>'), 'n', '.katex{color:red}'));
    const policy = doc.querySelector('meta[http-equiv="Content-Security-Policy"]')!.getAttribute('content')!;
    expect(policy).toBe(CONTENT_POLICY);
    expect(scriptDigest(PAGE_SCRIPT)).toBe(PAGE_SCRIPT_SHA256);
    const directives = Object.fromEntries(policy.split('; ').map((d) => [d.split(' ')[0], d.split(' ').slice(1)]));
    expect(directives).toEqual({
      'default-src': ["'none'"],
      'script-src': [`'${PAGE_SCRIPT_SHA256}'`],
      'style-src': ["'unsafe-inline'"],
      'font-src': ['data:'],
      'img-src': ['data:'],
      'base-uri': ["'none'"],
      'form-action': ["'none'"],
    });
    expect(doc.querySelectorAll('link, script[src]')).toHaveLength(0);
    expect(doc.querySelector('head style')!.textContent).toBe('.katex{color:red}');
    expect(doc.body.lastElementChild!.textContent).toBe(PAGE_SCRIPT);
  });

  it('typesets formulas and leaves the title block out of the numbers and contents', () => {
    const converted = standalone(
      '<header id="title-block-header"><h1 class="title">Paper</h1><p class="author">Me</p></header>' +
        '<h1 id="intro">Intro</h1><p><span class="math inline">x^2</span></p>' +
        '<p><span id="eq:a"><span class="math display">E = mc^2\\qquad(1)</span></span></p>',
    );
    const doc = parse(buildExportPage(converted, 'paper'));
    expect(doc.querySelector('#title-block-header h1')!.textContent).toBe('Paper');
    expect(contents(doc)).toEqual([['toc-item level-1', '#intro', '1. Intro']]);
    const inline = doc.querySelector('span.math.inline')!;
    expect(inline.querySelector('.katex .katex-html')).not.toBeNull();
    expect(inline.querySelector('math annotation')!.textContent).toBe('x^2');
    expect(doc.querySelector('span.math.display .katex-display')).not.toBeNull();
  });
});

describe('a hostile document in the exported page', () => {
  const HOSTILE = [
    '<meta http-equiv="refresh" content="0;url=https://example.invalid/">',
    '<base href="https://example.invalid/"><link rel="dns-prefetch" href="//example.invalid">',
    '<form action="https://example.invalid/steal" name="querySelectorAll"><input name="q" value="kept"><button formaction="https://example.invalid/">go</button></form>',
    '<a href="https://example.org/" ping="https://example.invalid/ping">link</a>',
    '<img name="getElementById" src="data:image/gif;base64,R0lGODlhAQABAAAAACw="><img id="katex" name="body" src="x.png">',
    ...PAGE_IDS.map((id) => `<div id="${id}" class="fake">${id}</div>`),
    '<h1 id="toc">Contents</h1><span class="math inline">x^2</span>',
  ].join('\n');

  it('leaves nothing that refreshes, submits, pings or takes a name the page uses', () => {
    const doc = parse(buildExportPage(standalone(HOSTILE), 'n'));
    const article = doc.getElementById('content')!;
    expect(article.querySelectorAll('meta, base, link, form, [ping], [formaction]')).toHaveLength(0);
    expect(article.querySelector('input[name="q"]')!.getAttribute('value')).toBe('kept');
    expect(article.querySelectorAll('img[name]')).toHaveLength(0);
    for (const id of PAGE_IDS) expect(doc.querySelectorAll(`[id="${id}"]`)).toHaveLength(1);
    expect(article.querySelectorAll('.fake:not([id])')).toHaveLength(PAGE_IDS.length);
    expect(contents(doc)).toEqual([['toc-item level-1', '#', '1. Contents']]);
  });

  it("keeps its script working: the contents toggle and the image viewer act on the page's own parts", () => {
    const page = buildExportPage(
      standalone(HOSTILE.replace('x.png', 'data:image/gif;base64,R0lGODlhAQABAAAAACw=')),
      'n',
    );
    // The page laid into this test's document (its scripts do not run so), then its own script run on it.
    document.documentElement.innerHTML = page.replace('<!DOCTYPE html>', '');
    window.matchMedia = () => ({ matches: false }) as unknown as MediaQueryList;
    new Function(PAGE_SCRIPT)();
    // Found by what the document cannot copy: the page's own button and viewer, not their ids.
    document.querySelector<HTMLElement>('button[aria-label="目录"]')!.click();
    expect(document.body.classList.contains('hide-toc')).toBe(true);
    document.querySelector<HTMLElement>('article img')!.click();
    expect(document.querySelector('div.img-modal')!.classList.contains('show')).toBe(true);
  });
});
