import { markdownLanguage } from '@codemirror/lang-markdown';
import type { MarkdownParser } from '@lezer/markdown';
import { describe, expect, it } from 'vitest';
import { frontMatterSyntax } from './front_matter_syntax';

// The language's parser is typed as the general one; it is the Markdown parser underneath.
const parser = (markdownLanguage.parser as MarkdownParser).configure(frontMatterSyntax);
const names = (text: string) => {
  const found: string[] = [];
  parser.parse(text).iterate({ enter: (n) => void found.push(n.name) });
  return found;
};

describe('frontMatterSyntax', () => {
  it('reads the block at the top as metadata, with no heading or rule in it', () => {
    const found = names('---\ntitle: T\n---\n# Real\n');
    expect(found).toContain('FrontMatter');
    expect(found.filter((n) => /Heading/.test(n))).toEqual(['ATXHeading1']);
    expect(found).not.toContain('HorizontalRule');
  });
  it.each([
    ['closed by dots', '---\ntitle: T\n...\ntext', 'Paragraph'],
    ['a rule further down', 'text\n\n---\ntitle\n---\n', 'SetextHeading2'],
  ])('%s', (_case, text, expected) => {
    const found = names(text);
    expect(found).toContain(expected);
    if (text.startsWith('---')) expect(found).toContain('FrontMatter');
    else expect(found).not.toContain('FrontMatter');
  });
});
