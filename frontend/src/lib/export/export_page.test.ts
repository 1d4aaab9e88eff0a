// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { buildExportPage, CONTENT_POLICY } from './export_page';
import { PAGE_SCRIPT, PAGE_SCRIPT_SHA256 } from './page_script';

const parse = (page: string) => new DOMParser().parseFromString(page, 'text/html');
const standalone = (body: string) => `<!DOCTYPE html><html><head><title>t</title></head><body>${body}</body></html>`;
const contents = (doc: Document) => [...doc.querySelectorAll('#toc .toc-item')].map((e) => [e.className, e.querySelector('a')?.getAttribute('href'), e.textContent]);

describe('buildExportPage', () => {
  it('numbers h1–h3 in order, counting an early h2 from 0', () => {
    const body = '<h2 id="pre">Pre</h2><h1 id="a">A <code>x</code></h1><h2 id="a1">A1</h2><h3>A1a</h3><h4>Deep</h4><h3 id="a1b">A1b</h3><h1 id="b">B</h1><h3 id="b01">B01</h3><h2 id="b1">B1</h2>';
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

  it('takes the converter text itself when it has no body content', () => {
    expect(parse(buildExportPage('<h1>Bare</h1>', 'n')).querySelector('#content h1')!.textContent).toBe('1. Bare');
    expect(parse(buildExportPage('', 'n')).querySelectorAll('#content > *').length).toBe(1);
  });

  // Whether the digest fits the script shows in a browser: the end-to-end test's page script must run.
  it('admits only KaTeX and its own script, both pinned by digest', () => {
    const doc = parse(buildExportPage(standalone('<script>alert(1)</script><p>x</p>'), 'n'));
    const policy = doc.querySelector('meta[http-equiv="Content-Security-Policy"]')!.getAttribute('content');
    expect(policy).toBe(CONTENT_POLICY);
    expect(policy).toContain(`'${PAGE_SCRIPT_SHA256}'`);
    expect(policy).not.toMatch(/unsafe-inline|\*/);
    for (const el of doc.querySelectorAll('head link[rel=stylesheet], head script[src]')) {
      expect(el.getAttribute('integrity')).toMatch(/^sha384-/);
      expect(el.getAttribute('crossorigin')).toBe('anonymous');
      expect(el.getAttribute(el.tagName === 'LINK' ? 'href' : 'src')).toMatch(/^https:\/\/cdn\.jsdelivr\.net\/npm\/katex@0\.11\.1\/dist\/katex\.min\.(css|js)$/);
    }
    expect(doc.body.lastElementChild!.textContent).toBe(PAGE_SCRIPT);
  });
});
