import { describe, expect, it } from 'vitest';
import { renderPreviewHtml } from './render';

const DOC = '/home/u/notes/doc.md';
const render = (text: string) => renderPreviewHtml(text, DOC);
const formulas = (html: string) => (html.match(/class="katex"/g) ?? []).length;

describe('renderPreviewHtml', () => {
  it('gives nothing for an empty text', () => {
    expect(render('')).toBe('');
  });

  it.each([
    ['a fenced block', '```\nlet a = $x$ + $$y$$;\n```', ['$x$', '$$y$$']],
    ['an inline span', 'cost `$$5$$ and $6$` here', ['$$5$$ and $6$']],
    ['a span beside a formula', '`$a$` and $b$', ['$a$']],
  ])('shows dollars inside %s as typed and typesets nothing there', (_, text, kept) => {
    const html = render(text);
    for (const piece of kept) expect(html).toContain(piece);
    expect(formulas(html)).toBe(text.endsWith('$b$') ? 1 : 0);
  });

  it.each([
    ['an unclosed fence while typing', 'intro $a$\n\n```js\nlet p = $x$ + $$y$$;\n$$\nz'],
    ['an indented block', 'para\n\n    cost $5 and $$6$$ here'],
    ['a fence of tildes', '~~~\n$$\nx\n$$\n~~~'],
    ['a span of two backticks', '``a ` $b$ ``'],
  ])('shows %s as written, with nothing of its own', (_, text) => {
    const html = render(text);
    expect(formulas(html)).toBe(text.startsWith('intro') ? 1 : 0);
    expect(html).not.toMatch(/<!--(MATH|CODE)|&lt;!--(MATH|CODE)|\uE000/);
    for (const line of text.split('\n').filter((l) => l.includes('$$'))) expect(html).toContain(line.trim());
  });

  it('typesets a formula block of its own lines and one within a paragraph, but none across a blank line', () => {
    const html = render('text\n$$\na\nb\n$$\nmore $$c$$ end\n\n$$\na\n\nb\n$$');
    expect((html.match(/<div class="math-display">/g) ?? []).length).toBe(2);
    expect(html).toContain('more ');
    expect(html).toContain('<p>$$<br>a</p>');
  });

  it('typesets display and inline formulas, counting them together', () => {
    const html = render('$$\n\\frac{a}{b}\n$$\n\ntext $x^2$ and $$y$$ end');
    expect((html.match(/<div class="math-display">/g) ?? []).length).toBe(2);
    expect(formulas(html)).toBe(3);
    expect(html).not.toMatch(/MATH(BLOCK|INLINE)/);
  });

  it.each([
    ['two prices on a line', 'apples cost $3 and pears $4 today'],
    ['amounts with a digit after the closing dollar', 'between $20,000 and $30,000'],
    ['escaped dollars', 'a \\$x\\$ b'],
  ])('leaves %s as text', (_case, text) => {
    const html = render(text);
    expect(formulas(html)).toBe(0);
    expect(html).toContain('$');
  });

  it('keeps the Markdown of a line that begins with a formula', () => {
    const html = render('$x$ is **bold**\nnext');
    expect(html).toMatch(/^<p><span class="katex">/);
    expect(html).toContain('<strong>bold</strong><br>next');
  });

  it('shows an undefined command and a broken formula in the error colour and renders the rest', () => {
    const html = render('# Title\n\n$$\\undefinedcommand{x}$$\n\n$\\frac{a}$ after *this*');
    expect(html).toMatch(/<span class="mord" style="color:#cc0000;">\\undefinedcommand<\/span>/);
    expect(html).toMatch(/<span class="katex-error"[^>]*>\\frac\{a\}<\/span>/);
    expect(html).toContain('<h1><span class="heading-number">1.</span> Title</h1>');
    expect(html).toContain('<em>this</em>');
  });

  it('leaves KaTeX links and data attributes untrusted', () => {
    const html = render('$\\href{javascript:alert(1)}{x}$ $\\url{https://a.b}$ $\\htmlData{foo=bar}{x}$');
    expect(html).not.toContain('href=');
    expect(html).not.toContain('data-foo');
  });

  it('converts with GitHub tables and single line breaks', () => {
    const html = render('| a | b |\n| - | - |\n| 1 | 2 |\n\none\ntwo');
    expect(html).toContain('<table>');
    expect(html).toContain('one<br>two');
  });

  it.each([
    ['img/a.png', 'file:///home/u/notes/img/a.png'],
    ['../common/b.jpg', 'file:///home/u/notes/../common/b.jpg'],
    ['http://localhost:10751/abc.png', 'http://localhost:10751/abc.png'],
    ['https://example.org/x.png', 'https://example.org/x.png'],
    ['file:///tmp/x.png', 'file:///tmp/x.png'],
    ['data:image/png;base64,AAAA', 'data:image/png;base64,AAAA'],
    ['//cdn.example/x.png', '//cdn.example/x.png'],
  ])('makes the image source %s absolute as %s', (source, shown) => {
    expect(render(`![](${source})`)).toContain(`src="${shown}"`);
    expect(render(`<img width="20" src="${source}">`)).toContain(`src="${shown}"`);
  });
});
