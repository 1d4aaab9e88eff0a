import { describe, expect, it } from 'vitest';
import { mathAt, mathBlockAt } from './math';

describe('mathAt', () => {
  it.each([
    ['$x$ rest', 'x', false],
    ['$a+b$.', 'a+b', false],
    ['$\\$5$ x', '\\$5', false],
    ['$a\nb$', 'a\nb', false],
    ['$$E=mc^2$$ then', 'E=mc^2', true],
    ['$$\na\n\\\\ b\n$$', '\na\n\\\\ b\n', true],
    ['$$a $ b$$', 'a $ b', true],
  ])('%j is a formula %j', (src, tex, display) => {
    expect(mathAt(src)).toMatchObject({ tex, display });
  });
  it.each([
    ['blank after the opening dollar', '$ x$'],
    ['blank before the closing dollar', '$x $'],
    ['a digit after the closing dollar', '$20,000 and $30,000'],
    ['an escaped closing dollar only', '$x\\$'],
    ['a blank line inside', '$a\n\nb$'],
    ['a display formula over a blank line', '$$a\n\nb$$'],
    ['no closing dollar', '$x'],
    ['an empty formula', '$$'],
  ])('%s is no formula', (_case, src) => {
    expect(mathAt(src)).toBeNull();
  });
  it.each([
    ['$$x$$ {#eq:one} more', { label: 'eq:one', raw: '$$x$$ {#eq:one}' }],
    ['$$x$$ \n{#eq:two}', { label: 'eq:two', raw: '$$x$$ \n{#eq:two}' }],
    ['$$x$$ {#fig:no}', { raw: '$$x$$' }],
  ])('%j takes its label', (src, expected) => {
    expect(mathAt(src)).toEqual({ tex: 'x', display: true, ...expected });
  });
});

describe('mathBlockAt', () => {
  it.each([
    ['$$\nx\n$$\nnext', { tex: '\nx\n', raw: '$$\nx\n$$\n' }],
    ['$$x$$ \n{#eq:e}\nnext', { tex: 'x', label: 'eq:e', raw: '$$x$$ \n{#eq:e}\n' }],
    ['$$x$$ text', null],
    ['$$\na\n\nb\n$$', null],
  ])('%j', (src, expected) => {
    const span = mathBlockAt(src);
    if (expected === null) expect(span).toBeNull();
    else expect(span).toMatchObject(expected);
  });
});
