// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { BlockView } from './block_view';
import { readPreview } from './render';

const DOC = '/home/u/notes/doc.md';
const noPause = () => Promise.resolve();

function view() {
  const root = document.createElement('div');
  const blocks = new BlockView(root, { pause: noPause });
  const show = async (text: string) => {
    expect(await blocks.show(readPreview(text, DOC), () => false)).toBe(true);
    return blocks.renderedLast;
  };
  return { root, blocks, show };
}

/** The content a fresh view shows for the text: what a patched view must equal. */
async function freshHtml(text: string): Promise<string> {
  const { root, show } = view();
  await show(text);
  return root.innerHTML;
}

const PAPER = [
  '# One', // 0
  '',
  'Intro with [a link][far] and @eq:second.', // 2
  '',
  '![pic](pic.png)', // 4
  '',
  '$$x$$ {#eq:first}', // 6
  '',
  '## Two', // 8
  '',
  '$$y$$ {#eq:second}', // 10
  '',
  '[far]: https://example.org/a', // 12
].join('\n');

describe('BlockView', () => {
  it('renders only the edited block again and keeps every other element, images included', async () => {
    const { root, show } = view();
    await show(PAPER);
    const image = root.querySelector('img');
    const heading = root.querySelector('h2');
    expect(await show(PAPER.replace('Intro with', 'Introduction with'))).toBe(1);
    expect(root.querySelector('img')).toBe(image);
    expect(root.querySelector('h2')).toBe(heading);
    expect(root.textContent).toContain('Introduction with');
  });

  it('renders again the blocks whose numbers changed, and those that refer to them', async () => {
    const { root, show } = view();
    await show(PAPER);
    expect(root.querySelector('a.xref')?.textContent).toBe('式 (2)');
    const image = root.querySelector('img');
    // A new labelled equation and a new first heading shift the numbers after them.
    const edited = PAPER.replace('# One', () => '# Zero\n\n$$w$$ {#eq:zero}\n\n# One');
    // The two new blocks; the paragraph, both equations and both headings after them.
    expect(await show(edited)).toBe(2 + 5);
    expect(root.querySelector('img')).toBe(image);
    expect(root.querySelector('a.xref')?.textContent).toBe('式 (3)');
    expect([...root.querySelectorAll('h1, h2')].map((h) => h.textContent)).toEqual(['1. Zero', '2. One', '2.1 Two']);
    expect(root.innerHTML).toBe(await freshHtml(edited));
  });

  it('follows a link definition written far from its link', async () => {
    const { root, show } = view();
    await show(PAPER);
    expect(root.querySelector('p a')?.getAttribute('href')).toBe('https://example.org/a');
    // The definition itself shows nothing; the paragraph with the link is what changes.
    expect(await show(PAPER.replace('example.org/a', 'example.org/b'))).toBe(1);
    expect(root.querySelector('p a')?.getAttribute('href')).toBe('https://example.org/b');
  });

  it('numbers a heading written as HTML anew when a heading comes above it', async () => {
    const { root, show } = view();
    const text = '# One\n\n<h2>Raw</h2>\n';
    await show(text);
    await show(`# Zero\n\n${text}`);
    expect(root.querySelector('h2')?.textContent).toBe('2.1 Raw');
  });

  it.each([
    ['a block inserted', (t: string) => t.replace('## Two', 'New paragraph.\n\n## Two')],
    ['a block removed', (t: string) => t.replace('![pic](pic.png)', '')],
    ['two blocks swapped', (t: string) => t.replace('# One', '## Two').replace('\n## Two', '\n# One')],
    ['a block written twice', (t: string) => `${t}\n\n![pic](pic.png)\n\n![pic](pic.png)`],
    ['everything removed', () => ''],
  ])('after %s shows what a fresh render shows', async (_, edit) => {
    const { root, show } = view();
    await show(PAPER);
    await show(edit(PAPER));
    expect(root.innerHTML).toBe(await freshHtml(edit(PAPER)));
  });

  it('marks each block with its source lines, moved along when lines are added above', async () => {
    const { root, show } = view();
    await show(PAPER);
    const lines = () => [...root.children].map((e) => e.getAttribute('data-source-line'));
    expect(lines()).toEqual(['0', '2', '4', '6', '8', '10']);
    await show(`Added\nlines\n\n${PAPER}`);
    expect(lines()).toEqual(['0', '3', '5', '7', '9', '11', '13']);
    expect(root.querySelector('h2')?.getAttribute('data-source-end')).toBe('12');
  });

  it('keeps raw HTML that spans blocks whole, with the Markdown inside it', async () => {
    const { root, show } = view();
    await show('<details>\n<summary>More</summary>\n\n**inside**\n\n</details>\n\nafter');
    expect(root.querySelector('details strong')?.textContent).toBe('inside');
    expect(root.querySelector('details')?.nextElementSibling?.textContent).toBe('after');
  });

  it('leaves the content as it was when a newer text cancels the render', async () => {
    const root = document.createElement('div');
    const blocks = new BlockView(root, { pause: noPause });
    await blocks.show(readPreview('first', DOC), () => false);
    const long = Array.from({ length: 3000 }, (_, i) => `paragraph ${i} $x_${i}$`).join('\n\n');
    expect(await blocks.show(readPreview(long, DOC), () => true)).toBe(false);
    expect(root.textContent?.trim()).toBe('first');
  });
});
