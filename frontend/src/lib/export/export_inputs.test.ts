// @vitest-environment jsdom
// What makes an exported page whole by itself: its images inline, KaTeX's fonts inline and only the needed
// ones; and where it is saved: the save dialog's folder, a free name and the format's extension.
import katex from 'katex';
import { describe, expect, it } from 'vitest';
import { BridgeError } from '../bridge/transport';
import { embedImages, imageFile, NOT_AN_IMAGE, pastedImagesAsPaths } from './embed_images';
import { claimFreePath, numberedPath } from './free_path';
import { katexSheet } from './katex_sheet.mjs';
import { katexStyle, neededFamilies } from './katex_style';
import { DOCX, HTML, savePreset, withExtension } from './save_target';

const places = { documentPath: '/w/paper/paper.md', imagesDir: '/w/imgs' };

describe('imageFile', () => {
  it.each([
    ['fig.png', '/w/paper/fig.png'],
    ['./figs/a%20b.png', '/w/paper/figs/a b.png'],
    ['../shared/x.png', '/w/shared/x.png'],
    ['/abs/y.png', '/abs/y.png'],
    ['file:///abs/z%C3%A9.png', '/abs/zé.png'],
    ['http://localhost:10751/abc.png', '/w/imgs/abc.png'],
    ['http://127.0.0.1:10751/abc.png?v=1', '/w/imgs/abc.png'],
    ['http://localhost:10751/sub/x.png', null],
    ['https://example.org/a.png', null],
    ['http://localhost:8080/a.png', null],
    ['a%ZZ.png', null],
  ])('%s -> %s', (source, file) => {
    expect(imageFile(source, places)).toBe(file);
  });

  it('leaves relative images of a document without a folder alone', () => {
    expect(imageFile('fig.png', { documentPath: '', imagesDir: '/w/imgs' })).toBeNull();
  });
});

describe('embedImages', () => {
  it('puts every readable image inline and names each one it could not', async () => {
    const root = document.createElement('div');
    root.innerHTML = [
      '<img src="fig.png" alt="fig">',
      '<img src="fig.png" srcset="big.png 2x">',
      '<img src="http://localhost:10751/p.jpg">',
      '<img src="data:image/gif;base64,R0lG">',
      '<img src="https://example.org/remote.png" alt="remote">',
      '<img src="gone.png">',
      '<img src="/etc/passwd" alt="leak">',
    ].join('');
    const read: string[] = [];
    const warnings = await embedImages(root, {
      ...places,
      readImage: async (path) => {
        read.push(path);
        if (path.endsWith('gone.png')) throw new BridgeError('open /w/paper/gone.png: no such file or directory');
        if (path === '/etc/passwd') throw new BridgeError(`${NOT_AN_IMAGE}: /etc/passwd`);
        return `data:image/png;base64,${btoa(path)}`;
      },
    });
    const sources = [...root.querySelectorAll('img')].map((img) => img.getAttribute('src'));
    expect(sources).toEqual([
      `data:image/png;base64,${btoa('/w/paper/fig.png')}`,
      `data:image/png;base64,${btoa('/w/paper/fig.png')}`,
      `data:image/png;base64,${btoa('/w/imgs/p.jpg')}`,
      'data:image/gif;base64,R0lG',
      null,
      null,
      null,
    ]);
    expect(root.querySelector('[srcset]')).toBeNull();
    expect(root.querySelectorAll('img[alt="remote"]')).toHaveLength(1);
    expect(read.sort()).toEqual(['/etc/passwd', '/w/imgs/p.jpg', '/w/paper/fig.png', '/w/paper/gone.png']);
    expect(warnings).toEqual([
      '图片未嵌入：https://example.org/remote.png',
      '无法读取图片：gone.png',
      '未嵌入：/etc/passwd 不是图片',
    ]);
  });
});

describe('pastedImagesAsPaths', () => {
  it('turns the image server links of a text into paths of its folder, and nothing else', () => {
    const text =
      '![a](http://localhost:10751/ab12.png){#fig:a} ![b]( http://127.0.0.1:10751/c.jpg "t") [x](http://localhost:10751/sub/d.png) http://localhost:10751/e.png';
    expect(pastedImagesAsPaths(text, '/w s/imgs')).toBe(
      '![a](</w s/imgs/ab12.png>){#fig:a} ![b](</w s/imgs/c.jpg> "t") [x](http://localhost:10751/sub/d.png) http://localhost:10751/e.png',
    );
    expect(pastedImagesAsPaths(text, '')).toBe(text);
  });
});

describe('katexStyle', () => {
  const KATEX_CSS = katexSheet();
  const typeset = (tex: string) => katex.renderToString(tex, { output: 'htmlAndMathml', displayMode: true });

  it('keeps the fonts a formula needs, inline, and drops the rest', async () => {
    const fetched: string[] = [];
    const css = await katexStyle(
      typeset('\\left(\\sum_{i} x_i\\right)'),
      async (url) => {
        fetched.push(url);
        return 'Zm9udA==';
      },
      KATEX_CSS,
    );
    const faces = [...css.matchAll(/@font-face\{[^}]*font-family:"?(KaTeX_\w+)/g)].map((m) => m[1]);
    for (const family of ['KaTeX_Main', 'KaTeX_Math', 'KaTeX_Size2']) expect(faces).toContain(family);
    for (const family of ['KaTeX_AMS', 'KaTeX_Caligraphic', 'KaTeX_Fraktur', 'KaTeX_Script', 'KaTeX_Typewriter'])
      expect(faces).not.toContain(family);
    expect(css).not.toMatch(/url\((?!data:)/);
    expect(css).toContain('url(data:font/woff2;base64,Zm9udA==) format("woff2")');
    expect(fetched.every((url) => /KaTeX_\w+-\w+\.woff2/.test(url))).toBe(true);
    expect(css).toContain('.katex-display');
  });

  it('adds nothing to a page without formulas', async () => {
    expect(await katexStyle('<p class="x">plain</p>', async () => 'x', KATEX_CSS)).toBe('');
    expect(neededFamilies('.katex .mathcal{font-family:KaTeX_Caligraphic}', '<span class="katex">')).toEqual(new Set());
  });
});

describe('claimFreePath', () => {
  it.each([
    ['/d/report.html', 2, '/d/report (2).html'],
    ['/d/out', 1, '/d/out (1)'],
    ['/d.x/.hidden', 1, '/d.x/.hidden (1)'],
    ['/d/a.b.docx', 3, '/d/a.b (3).docx'],
  ])('%s numbered %i is %s', (path, n, expected) => {
    expect(numberedPath(path, n)).toBe(expected);
  });

  it('takes the first name not taken and stops at any other failure', async () => {
    const taken = new Set(['/d/r.html', '/d/r (1).html']);
    const create = async (path: string) => {
      if (taken.has(path)) throw new Error(`file already exists: ${path}`);
      taken.add(path);
    };
    expect(await claimFreePath('/d/r.html', create)).toBe('/d/r (2).html');
    expect(await claimFreePath('/d/r.html', create)).toBe('/d/r (3).html');
    await expect(
      claimFreePath('/d/r.html', async () => Promise.reject(new Error('permission denied'))),
    ).rejects.toThrow('permission denied');
  });
});

describe('the save dialog of an export', () => {
  const taken = new Set(['/w/paper/paper.html', '/w/paper/paper (1).html', '/w/notes.docx']);
  const places = (workspace: string) => ({
    workspace: async () => workspace,
    exists: async (path: string) => taken.has(path),
  });
  const docx = [DOCX.filter];
  const html = [HTML.filter];

  it.each([
    [
      'a document starts in its folder',
      '/w/paper/paper.md',
      'paper',
      DOCX,
      '/w',
      { folder: '/w/paper', name: 'paper.docx', filters: docx },
    ],
    [
      'a taken name gives the next free one',
      '/w/paper/paper.md',
      'paper',
      HTML,
      '/w',
      { folder: '/w/paper', name: 'paper (2).html', filters: html },
    ],
    [
      'a cloud note starts in the workspace',
      '',
      'notes',
      DOCX,
      '/w',
      { folder: '/w', name: 'notes (1).docx', filters: docx },
    ],
    ['without a workspace the backend picks', '', '', HTML, '', { folder: '', name: 'export.html', filters: html }],
  ])('%s', async (_, documentPath, name, format, workspace, preset) => {
    expect(await savePreset(documentPath, name, format, places(workspace))).toEqual(preset);
  });

  it.each([
    ['/d/out', DOCX, '/d/out.docx'],
    ['/d/out.DOCX', DOCX, '/d/out.DOCX'],
    ['/d/page.htm', HTML, '/d/page.htm'],
    ['/d/page.docx', HTML, '/d/page.docx.html'],
  ])('%s: the chosen path with its extension', (path, format, expected) => {
    expect(withExtension(path, format)).toBe(expected);
  });
});
