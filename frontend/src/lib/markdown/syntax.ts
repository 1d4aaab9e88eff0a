// The Markdown reading the preview and the outline share: marked with GitHub's flavour, the export's
// dollar mathematics and its citations as tokens of the parser itself, so code (fenced with backticks or
// tildes, indented, inline with any number of backticks) is the parser's to find and never typeset.
import { Marked, type TokenizerExtension, type Tokens } from 'marked';
import { citationAt, citationStart, type CiteSpan } from './citations';
import { mathAt, mathBlockAt, mathStart, type MathSpan } from './math';

export interface MathToken extends Tokens.Generic, MathSpan {
  type: 'blockMath' | 'inlineMath';
  /** Its number when labelled, given by the document pass. */
  number?: number;
}

export interface CiteToken extends Tokens.Generic, CiteSpan {
  type: 'cite';
}

// Where a paragraph may end before a formula block: a "$$" at a line start, or a blank line. The search
// stops at the paragraph's end, so finding the next block start never reads the rest of the document.
const PARAGRAPH_END = /\n(?:\$\$|[ \t]*\n)/g;

const blockMath: TokenizerExtension = {
  name: 'blockMath',
  level: 'block',
  start(src) {
    PARAGRAPH_END.lastIndex = 0;
    const end = PARAGRAPH_END.exec(src);
    if (!end || end[0] !== '\n$$') return undefined;
    return mathBlockAt(src.slice(end.index + 1)) ? end.index + 1 : undefined;
  },
  tokenizer(src) {
    const span = mathBlockAt(src);
    return span ? { type: 'blockMath', ...span } : undefined;
  },
};

const inlineMath: TokenizerExtension = {
  name: 'inlineMath',
  level: 'inline',
  start: mathStart,
  tokenizer(src) {
    const span = mathAt(src);
    return span ? { type: 'inlineMath', ...span } : undefined;
  },
};

const cite: TokenizerExtension = {
  name: 'cite',
  level: 'inline',
  start: citationStart,
  tokenizer(src) {
    const span = citationAt(src);
    return span ? { type: 'cite', ...span } : undefined;
  },
};

export const MARKDOWN_OPTIONS = { gfm: true, breaks: true, async: false } as const;
export const SYNTAX_EXTENSIONS = [blockMath, inlineMath, cite];

const reader = new Marked({ ...MARKDOWN_OPTIONS, extensions: SYNTAX_EXTENSIONS });

/** The token tree of a Markdown text (no front matter). */
export const lexMarkdown = (text: string) => reader.lexer(text);
