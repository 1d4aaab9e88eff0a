import { describe, expect, it } from 'vitest';
import { readDocument } from './document';

const headings = (text: string) => readDocument(text).headings.map((h) => [h.number, h.text, h.line]);

describe('readDocument headings', () => {
  it('numbers ATX, setext and quoted headings with their lines, skipping code and front matter', () => {
    const text = [
      '---',
      'title: "# Not a heading"',
      '---', // 0-2
      '# One', // 3
      'Two',
      '---', // 4-5
      '',
      '> ## Quoted', // 6-7
      '',
      '~~~',
      '# fenced',
      '~~~', // 8-11
      '',
      '    # indented', // 12-13
      '',
      '```md',
      '## fenced',
      '```', // 14-17
      '##### five', // 18
      '### Three', // 19
      'Second',
      '===', // 20-21
      '- ## In a list', // 22
    ].join('\n');
    expect(headings(text)).toEqual([
      ['1.', 'One', 3],
      ['1.1', 'Two', 4],
      ['1.2', 'Quoted', 7],
      ['1.2.1', 'Three', 19],
      ['2.', 'Second', 20],
      ['2.1', 'In a list', 22],
    ]);
  });
  it('counts the lines of link definitions, which show nothing', () => {
    expect(headings('[a]: https://example.org\n\n# A\n\n[b]: /b "B"\n[c]: /c\n\n## B [a]\n')).toEqual([
      ['1.', 'A', 2],
      ['1.1', 'B [a]', 7],
    ]);
  });
  it('counts CRLF lines the same', () => {
    expect(headings('# A\r\n\r\ntext\r\n\r\n## B\r\n')).toEqual([
      ['1.', 'A', 0],
      ['1.1', 'B', 4],
    ]);
  });
});

describe('readDocument headings written as HTML', () => {
  it.each([
    [
      'a block between Markdown headings',
      '# A\n\n<h2 id="x">Raw &amp; <em>bold</em></h2>\n\n## B',
      [
        ['1.', 'A', 0],
        ['1.1', 'Raw & bold', 2],
        ['1.2', 'B', 4],
      ],
    ],
    [
      'several in one block, one over lines',
      '<div>\n<h1>One</h1><H3 class="c">\nDeep\n</H3>\n</div>',
      [
        ['1.', 'One', 1],
        ['1.0.1', 'Deep', 1],
      ],
    ],
    ['one opened inside a paragraph', 'Text <h2>Inline *b*</h2> after', [['0.1', 'Inline b', 0]]],
    [
      'one left open, closed by the next',
      '<h1>Open\n<h2>Next</h2>',
      [
        ['1.', 'Open', 0],
        ['1.1', 'Next', 1],
      ],
    ],
    ['one in a quote', '> <h1>Quoted</h1>', [['1.', 'Quoted', 0]]],
    ['levels 5 and 6, not numbered', '<h5>Five</h5>\n\n# A', [['1.', 'A', 2]]],
    [
      'none inside a comment, code or a look-alike tag',
      '<!-- <h1>c</h1> -->\n\n`<h1>i</h1>`\n\n    <h1>x</h1>\n\n<hr><header>h</header>',
      [],
    ],
  ])('%s', (_, text, expected) => {
    expect(headings(text)).toEqual(expected);
  });
});

describe('readDocument labels', () => {
  it('numbers each kind in document order, a second definition keeping the first number', () => {
    const doc = readDocument(
      [
        '![Flow](a.png){#fig:flow width=50%}',
        '',
        '$$E=mc^2$$ {#eq:energy}',
        '',
        ': Results {#tbl:res}',
        '',
        '| a | b |',
        '|---|---|',
        '| 1 | 2 |',
        '',
        'Inline ![b](b.png){#fig:second} and $$x$$ {#eq:two}',
        '',
        '```',
        '![c](c.png){#fig:code} $$y$$ {#eq:code}',
        '```',
        '',
        '![again](a.png){#fig:flow}',
      ].join('\n'),
    );
    expect([...doc.labels]).toEqual([
      ['fig:flow', { kind: 'fig', number: 1 }],
      ['eq:energy', { kind: 'eq', number: 1 }],
      ['tbl:res', { kind: 'tbl', number: 1 }],
      ['fig:second', { kind: 'fig', number: 2 }],
      ['eq:two', { kind: 'eq', number: 2 }],
    ]);
  });
  it('takes a caption after the table too, and keeps the lines below it', () => {
    const doc = readDocument('| a | b |\n|---|---|\n| 1 | 2 |\n\nTable: After {#tbl:after}\n\n# H');
    expect(doc.labels.get('tbl:after')).toEqual({ kind: 'tbl', number: 1 });
    expect(doc.headings[0].line).toBe(6);
  });
  it('lists citations in order, those in code left out', () => {
    const doc = readDocument('See [@a; @b] and @fig:x.\n\n`[@c]`\n\n    @d');
    expect(doc.citations.map((c) => c.items.map((i) => i.id))).toEqual([['a', 'b'], ['fig:x']]);
  });
});
