// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { readPreview, renderPreviewDocument } from './render';
import { previewFragment, previewNodes } from './sanitize';

function shown(text: string): HTMLElement {
  const root = document.createElement('div');
  root.append(previewFragment(renderPreviewDocument(text, '/home/u/notes/doc.md')));
  return root;
}

describe('previewFragment', () => {
  it('puts every formula in its place, display formulas as blocks of their own', () => {
    const root = shown('$a$ is **bold**\n\n$$\nb\n$$\n\n| x |\n| - |\n| $c$ |');
    expect(root.querySelector('p > .katex + strong')).not.toBeNull();
    expect(root.querySelector(':scope > .math-display .katex-display')).not.toBeNull();
    expect(root.querySelector('td .katex')).not.toBeNull();
    expect(root.textContent).not.toMatch(/[\uE000\uE001]/);
  });

  it('removes script, handlers and script addresses from the document and keeps ordinary HTML', () => {
    const root = shown(
      [
        '<script>alert(1)</script><img src="a.png" width="40" onerror="alert(2)">',
        '<a href="javascript:alert(3)">x</a> <a href="https://example.org/" title="t">web</a>',
        '<p align="center">centred<br>two</p>',
      ].join('\n'),
    );
    expect(root.querySelector('script')).toBeNull();
    const image = root.querySelector('img');
    expect(image?.getAttribute('onerror')).toBeNull();
    expect(image?.getAttribute('width')).toBe('40');
    expect(root.querySelectorAll('a')[0].hasAttribute('href')).toBe(false);
    expect(root.querySelectorAll('a')[1].getAttribute('href')).toBe('https://example.org/');
    expect(root.querySelector('p[align="center"] br')).not.toBeNull();
  });

  it('maps image sources to addresses the page can load', () => {
    const root = shown('![](img/a.png) ![](data:image/png;base64,AAAA)');
    const sources = [...root.querySelectorAll('img')].map((image) => image.getAttribute('src'));
    expect(sources).toEqual(['/api/local-file?path=%2Fhome%2Fu%2Fnotes%2Fimg%2Fa.png', 'data:image/png;base64,AAAA']);
  });

  it('gives a marker the document writes itself no more than a copy of a formula, or nothing', () => {
    const root = shown('$x$ then \uE0000\uE001 and \uE00042\uE001 end');
    expect(root.querySelectorAll('.katex')).toHaveLength(2);
    expect(root.textContent).toContain(' and  end');
  });

  it('keeps the source of a formula written inside an attribute, as text', () => {
    const root = shown('<img src="a.png" alt="$x$ <b>">');
    expect(root.querySelector('img')?.getAttribute('alt')).toBe('$x$ <b>');
  });
});

describe('what a document cannot reach', () => {
  it('drops style sheets, in HTML and in SVG, and keeps inline styles', () => {
    const root = shown(
      '<style>.cm-editor{visibility:hidden}</style>\n\n<svg><style>*{display:none}</style></svg>\n\n<p style="color: red">kept</p>',
    );
    expect(root.querySelector('style')).toBeNull();
    expect(root.textContent).not.toContain('visibility');
    expect(root.querySelector('p[style]')?.textContent).toBe('kept');
  });
});

describe('previewNodes', () => {
  const html = (nodes: Node[]) => nodes.map((n) => (n instanceof Element ? n.outerHTML : n.textContent)).join('');
  const alone = (text: string) =>
    readPreview(text, '/home/u/notes/doc.md').blocks.map((b) => html([...previewFragment(b.render()).childNodes]));

  it.each([
    ['plain blocks', '# A $x$\n\npara $y$ and $x$\n\n- item'],
    ['raw HTML closing more than it opens', 'before $a$\n\n</div></div>after\n\nlast $b$'],
    ['raw HTML left open', 'before\n\n<section><div>open\n\nlast $c$'],
    ['a forged wrapper', 'one\n\n</div><div data-block="block-1-2-1">two</div>\n\nthree'],
  ])('gives each block what sanitising it alone gives, with %s', (_, text) => {
    const blocks = readPreview(text, '/home/u/notes/doc.md').blocks;
    expect(previewNodes(blocks.map((b) => b.render())).map(html)).toEqual(alone(text));
  });
});
