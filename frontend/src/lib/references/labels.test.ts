import { describe, expect, it } from 'vitest';
import { collectLabels, formatCrossReferences, randomLabelId } from './labels';

const ID = '[a-z0-9]{8}';
const CAPTION = `: 表格标题待修改 \\{#tbl:tbl-${ID}\\}`;

describe('formatCrossReferences', () => {
  it.each([
    ['bare image', '![a](x.png)', `^!\\[a\\]\\(x\\.png\\)\\{#fig:fig-${ID}\\}$`],
    ['block without a label', '![a](x.png){width=50%}', `^!\\[a\\]\\(x\\.png\\)\\{width=50% #fig:fig-${ID}\\}$`],
    ['block after a blank', '![a](x.png) {width=50%}', `^!\\[a\\]\\(x\\.png\\)\\{#fig:fig-${ID}\\} \\{width=50%\\}$`],
    ['display equation', '$$E=mc^2$$', `^\\$\\$E=mc\\^2\\$\\$ \\n\\{#eq:eq-${ID}\\}$`],
    ['equation followed by text', '$$a$$ then', `^\\$\\$a\\$\\$ \\n\\{#eq:eq-${ID}\\} then$`],
    ['two-column table', 'intro\n\n| a | b |\n|---|:-:|\n| 1 | 2 |', `^intro\\n\\n${CAPTION}\\n\\n\\| a \\| b \\|\\n`],
    ['table at the top', '| a | b |\n| - | - |', `^${CAPTION}\\n\\n\\| a \\| b \\|\\n\\| - \\| - \\|$`],
    ['caption below only', '| a | b |\n|---|---|\n\n: below {#tbl:x}', `^${CAPTION}\\n\\n\\| a`],
    ['figure beside inline code', '`![c](d)` ![a](x)', `^\`!\\[c\\]\\(d\\)\` !\\[a\\]\\(x\\)\\{#fig:fig-${ID}\\}$`],
    [
      'equation after a fence of dollars',
      '```\n$$\n```\n$$a$$',
      `^\`{3}\\n\\$\\$\\n\`{3}\\n\\$\\$a\\$\\$ \\n\\{#eq:eq-${ID}\\}$`,
    ],
  ])('labels a %s', (_case, text, pattern) => {
    expect(formatCrossReferences(text)).toMatch(new RegExp(pattern));
  });

  it.each([
    ['labelled figure', '![a](x.png){#fig:one}'],
    ['figure label among attributes', '![a](x.png){width=5 #fig:one}'],
    ['equation with label on the next line', '$$a$$ \n{#eq:eq-1}'],
    ['table with caption above and blank lines', ': Caption {#tbl:t1}\n\n\n| a | b |\n|---|---|'],
    ['one-column table', '| a |\n|---|'],
    ['table row without a separator', '| a | b |\n| 1 | 2 |'],
    ['plain text', 'no figures here $ single $'],
    ['fenced block', '```md\n![c](d)\n$$x$$\n| a | b |\n|---|---|\n```'],
    ['unclosed fence', 'text\n\n```\n![c](d) $$x$$'],
    ['indented block', 'text\n\n    ![c](d){width=1}\n    $$x$$'],
    ['inline code', 'see `![c](d)` and `$$x$$`'],
  ])('leaves a %s', (_case, text) => {
    expect(formatCrossReferences(text)).toBe(text);
  });

  // Removing what was added gives back the text: nothing the user wrote changed.
  const ADDED =
    / ?\n?\{#(fig|eq):[a-z]+-[a-z0-9]{8}\}| #fig:fig-[a-z0-9]{8}|: 表格标题待修改 \{#tbl:tbl-[a-z0-9]{8}\}\n\n/g;

  it.each([
    '![a](x.png)\n\n$$x$$\n\n| a | b |\n|---|---|\n| 1 | 2 |\n',
    '![a](x.png){width=50%} ![b](y.png) {w=1}\n$$a$$$$b$$ tail\n$$',
    '```\n$$\n```\n$$x$$ `$$` $$y$$\n\n```\n| a | b |\n|---|---|\n```\n| c | d |\n|---|---|\n',
  ])('only adds, and a second run changes nothing: %j', (text) => {
    const once = formatCrossReferences(text);
    expect(once.replace(ADDED, '')).toBe(text);
    expect(formatCrossReferences(once)).toBe(once);
  });

  it('draws a fresh id for every label', () => {
    const ids = formatCrossReferences('![a](1) ![b](2) $$x$$ $$y$$').match(/-[a-z0-9]{8}\}/g);
    expect(new Set(ids).size).toBe(4);
  });
});

describe('randomLabelId', () => {
  it('gives eight characters of a-z0-9', () => {
    for (let i = 0; i < 50; i++) expect(randomLabelId()).toMatch(/^[a-z0-9]{8}$/);
  });
});

describe('collectLabels', () => {
  it('finds each kind in text order with trimmed texts', () => {
    const text = [
      '![ First ](a.png){#fig:f1}',
      '![second](b.png) {#fig:f2}',
      '![attr first](c.png){width=5 #fig:skipped}',
      '  :  Results table  {#tbl:t1}  ',
      ': Other {#tbl:t2 .wide}',
      '$$a$$\n\n{#eq:e1}',
      '$$b$$ {#eq:e2}',
    ].join('\n');
    expect(collectLabels(text)).toEqual({
      figs: [
        { id: 'f1', alt: 'First', url: 'a.png' },
        { id: 'f2', alt: 'second', url: 'b.png' },
      ],
      tbls: [
        { id: 't1', caption: 'Results table' },
        { id: 't2 .wide', caption: 'Other' },
      ],
      eqs: [{ id: 'e1' }, { id: 'e2' }],
    });
  });

  it('finds what the format command writes', () => {
    const labels = collectLabels(formatCrossReferences('![a](x.png)\n\n$$x$$\n\n| a | b |\n|---|---|'));
    expect([labels.figs.length, labels.eqs.length, labels.tbls.length]).toEqual([1, 1, 1]);
    expect(labels.tbls[0].caption).toBe('表格标题待修改');
  });
});
