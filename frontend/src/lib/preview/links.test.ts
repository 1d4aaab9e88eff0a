// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { linkAction, linkAt } from './links';
import { renderPreviewDocument } from './render';
import { previewFragment } from './sanitize';

describe('linkAction', () => {
  it.each([
    ['#part-2', 'anchor'],
    ['http://127.0.0.1:8000/x', 'browser'],
    ['https://example.org/', 'browser'],
    ['HTTP://example.org/', 'nothing'],
    [' https://example.org/', 'nothing'],
    ['penvara://app/index.html', 'nothing'],
    ['file:///etc/passwd', 'nothing'],
    ['api/call', 'nothing'],
    ['', 'nothing'],
  ])('%j → %s', (href, action) => expect(linkAction(href)).toBe(action));
});

describe('linkAt', () => {
  // Through the real sanitiser, so the test also shows which links survive it.
  const root = document.createElement('div');
  root.append(
    previewFragment(
      renderPreviewDocument(
        [
          '<a href="https://example.org/"><b id="html-in">html</b></a>',
          '<svg><a xlink:href="http://127.0.0.1:9/x"><rect id="xlink-in" width="9" height="9"/></a></svg>',
          '<svg><a href="#top"><circle id="svg-in" r="4"/></a><image id="svg-image" href="https://example.org/i.png"/></svg>',
          '<math><mrow href="http://127.0.0.1:9/m"><mi id="math-in">x</mi></mrow></math>',
          '<p id="plain">no link</p>',
        ].join('\n\n'),
        '/home/u/doc.md',
      ),
    ),
  );
  const at = (id: string) => linkAt(root.querySelector(`#${id}`), root)?.href ?? null;

  it.each([
    ['html-in', 'https://example.org/'],
    ['xlink-in', 'http://127.0.0.1:9/x'],
    ['svg-in', '#top'],
    ['math-in', 'http://127.0.0.1:9/m'],
    // An SVG image's href is what it shows, not where a click goes.
    ['svg-image', null],
    ['plain', null],
  ])('%s → %s', (id, href) => expect(at(id)).toBe(href));
});
