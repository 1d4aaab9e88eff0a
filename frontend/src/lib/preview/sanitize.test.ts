// @vitest-environment jsdom
import katex from 'katex';
import { describe, expect, it } from 'vitest';
import { readPaper } from './converter_run.mjs';
import { installedDoc, readInstalledDoc, throughPandoc } from './real_documents.mjs';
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

describe('the allow-list', () => {
  // Each would open a layer above the whole app, take input or load from elsewhere. What a reader reads
  // stays, but for media fallbacks and foreign content in drawings.
  it.each([
    [
      'a popover and its button',
      '<button popovertarget="l">open</button><div id="l" popover="manual">layer</div>',
      'openlayer',
    ],
    ['a popover shown by a link', '<a href="#x" popovertarget="l" popovertargetaction="show">open</a>', 'open'],
    [
      'a command button and its dialog',
      '<button command="show-modal" commandfor="d">open</button><dialog id="d">layer</dialog>',
      'openlayer',
    ],
    ['an open dialog', '<dialog open>layer</dialog>', 'layer'],
    ['an interest invoker', '<a href="#l" interestfor="l">open</a><div id="l" popover>layer</div>', 'openlayer'],
    ['unknown elements', '<x-panel mode="top">a</x-panel><fencedframe>b</fencedframe>', 'ab'],
    [
      'attributes that hide, trap focus or edit',
      '<p hidden inert tabindex="0" contenteditable autofocus>text</p>',
      'text',
    ],
    ['form controls', '<form><input name="q"><select><option>a</option></select><textarea>b</textarea></form>', 'ab'],
    ['media and image sets', '<video src="a.mp4">fallback</video><img src="a.png" srcset="http://h/b.png 2x">', ''],
    [
      'images and references in drawings',
      '<svg><image href="http://h/a.png"/><use href="http://h/s.svg#a"/></svg>',
      '',
    ],
    ['foreign content in drawings', '<svg><foreignObject><p>inside</p></foreignObject></svg>', ''],
    [
      "link extras and the document's data",
      '<a href="#x" target="_top" ping="http://h/" download data-x="1">open</a>',
      'open',
    ],
  ])('drops %s', (_, html, text) => {
    const root = shown(`${html}\n\nend`);
    const gone =
      'button, dialog, form, input, select, textarea, video, x-panel, fencedframe, image, use, foreignObject';
    expect(root.querySelectorAll(gone)).toHaveLength(0);
    const attributes = [...root.querySelectorAll('*')].flatMap((e) => e.getAttributeNames());
    expect(attributes.filter((a) => !['id', 'href', 'src'].includes(a))).toEqual([]);
    expect(root.textContent?.replace(/\s+/g, '')).toBe(`${text}end`);
  });

  it.each([
    ['alignment', '<p align="center">x</p><h2 align="right" id="far">x</h2>', 'p[align="center"], h2[align][id="far"]'],
    [
      'a table',
      '<table border="1"><tr><th scope="col" colspan="2">x</th><td valign="top" rowspan="2">x</td></tr></table>',
      'table[border] th[scope][colspan] + td[valign][rowspan]',
    ],
    ['a folded section', '<details open><summary>s</summary>body</details>', 'details[open] > summary'],
    [
      'a figure',
      '<figure><img src="a.png" alt="a" width="40" height="20"><figcaption>c</figcaption></figure>',
      'figure > img[alt][width][height] + figcaption',
    ],
    [
      'lists',
      '<ol start="3" reversed type="a"><li value="7">x</li></ol><dl><dt>t</dt><dd>d</dd></dl>',
      'ol[start][reversed][type] > li[value]',
    ],
    [
      'inline text',
      '<kbd>k</kbd><sub>b</sub><sup>p</sup><mark>m</mark><abbr title="t">a</abbr><ruby>字<rt>zi</rt></ruby><del datetime="2024-01-01">d</del>',
      'kbd + sub + sup + mark + abbr[title] + ruby > rt',
    ],
    [
      'styles, classes and languages',
      '<span style="color: red" class="c" lang="zh" dir="rtl" aria-label="l">x</span>',
      'span[style][class="c"][lang][dir][aria-label]',
    ],
    ['anchors', '<a name="here">x</a> <a href="#here" title="t">x</a>', 'a[name="here"] ~ a[href="#here"][title]'],
    ['a task list', '- [x] done\n- [ ] open', 'li > input[type="checkbox"][checked][disabled]'],
    ['a box written as HTML, which cannot be ticked', '<input type="checkbox">', 'input[type="checkbox"][disabled]'],
    [
      'a drawing',
      '<svg viewBox="0 0 9 9" width="9"><defs><linearGradient id="g"><stop offset="0" stop-color="red"/></linearGradient></defs><a href="https://h/"><path d="M0 0h9" stroke="url(#g)"/></a></svg>',
      'svg[viewBox] linearGradient > stop[offset][stop-color], svg a[href] > path[d][stroke]',
    ],
    [
      'MathML',
      '<math display="block"><semantics><mrow><mi mathvariant="bold">x</mi><mo stretchy="false">(</mo></mrow><annotation encoding="application/x-tex">x</annotation></semantics></math>',
      'math[display] > semantics > mrow > mi[mathvariant] + mo[stretchy]',
    ],
  ])('keeps %s', (_, text, selectors) => {
    const root = shown(text);
    // Each selector of the list finds something.
    expect(selectors.split(', ').filter((selector) => !root.querySelector(selector))).toEqual([]);
  });

  it("keeps KaTeX's own markup whole, should a document carry it as HTML", () => {
    const formulas = [
      '\\frac{a}{b}',
      '\\sqrt[3]{x}',
      '\\overrightarrow{AB}',
      '\\widehat{xy}',
      '\\cancel{x}',
      '\\boxed{y}',
    ];
    const html = formulas.map((tex) => katex.renderToString(tex, { displayMode: true, throwOnError: false })).join('');
    const parsed = document.createElement('template');
    parsed.innerHTML = html;
    const root = document.createElement('div');
    root.append(previewFragment({ html, formulas: [], sources: [] }));
    expect(root.innerHTML).toBe(parsed.innerHTML);
  });
});

/** Each element and element-attribute pair in a tree, counted. */
function inventory(root: ParentNode): Map<string, number> {
  const counts = new Map<string, number>();
  const count = (key: string) => counts.set(key, (counts.get(key) ?? 0) + 1);
  for (const element of root.querySelectorAll('*')) {
    count(element.localName);
    for (const name of element.getAttributeNames()) count(`${element.localName}[${name}]`);
  }
  return counts;
}

// Markdown other tools wrote: READMEs of packages the build installs, and what pandoc makes of the fixture
// paper and of a table of formulas.
const INSTALLED_DOCS = [
  'nlohmann-json3-dev/README.md.gz',
  'libbenchmark-dev/benchmark/user_guide.md.gz',
  'pandoc/README.md.gz',
];
// Each with whether it can be read here: a system may leave package documents out.
const REAL_DOCUMENTS: [string, () => string, boolean][] = [
  ...INSTALLED_DOCS.map((path): [string, () => string, boolean] => [
    path,
    () => readInstalledDoc(path),
    installedDoc(path),
  ]),
  ['the fixture paper through pandoc', () => throughPandoc(readPaper()), true],
  [
    'formulas through pandoc',
    () => throughPandoc('| a | b |\n|---|---|\n| $\\alpha_1$ | $\\overrightarrow{AB}$ |\n| $x^2$ | $\\hat{y}$ |\n'),
    true,
  ],
];

describe('real documents', () => {
  for (const [name, read, readable] of REAL_DOCUMENTS) {
    it.skipIf(!readable)(`keep every element and attribute they write: ${name}`, () => {
      const doc = renderPreviewDocument(read(), '/home/u/notes/doc.md');
      const written = document.createElement('template');
      written.innerHTML = doc.html;
      const root = document.createElement('div');
      root.append(previewFragment(doc));
      const kept = inventory(root);
      const lost = [...inventory(written.content)].filter(([key, n]) => (kept.get(key) ?? 0) < n).map(([key]) => key);
      expect(lost).toEqual([]);
    });
  }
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
