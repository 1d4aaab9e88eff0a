// The Markdown reading the preview and the outline share: marked with GitHub's flavour, the export's
// dollar mathematics and its citations as tokens of the parser itself, so code (fenced with backticks or
// tildes, indented, inline with any number of backticks) is the parser's to find and never typeset.
import {
  Marked,
  type RendererExtension,
  type Tokenizer,
  type TokenizerExtension,
  type TokensList,
  type Tokens,
} from 'marked';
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

// Link definitions stay tokens of their own (the parser would drop them after noting their targets), so
// the tokens' texts cover the whole document: lines counted from them stay right below a definition, and
// the incremental lexer can place every token. A definition right after a paragraph's text is left to the
// parser, which joins it to that text.
const definition: TokenizerExtension & RendererExtension = {
  name: 'def',
  level: 'block',
  tokenizer(src, tokens) {
    const last = tokens.at(-1);
    if (last?.type === 'paragraph' || last?.type === 'text') return undefined;
    // The lexer's own tokenizer reads the definition (its typings keep it private).
    const token = (this.lexer as unknown as { tokenizer: Tokenizer }).tokenizer.def(src);
    if (!token) return undefined;
    this.lexer.tokens.links[token.tag] ??= { href: token.href, title: token.title };
    return token;
  },
  renderer: () => '',
};

export const MARKDOWN_OPTIONS = { gfm: true, breaks: true, async: false } as const;
export const SYNTAX_EXTENSIONS = [definition, blockMath, inlineMath, cite];

const reader = new Marked({ ...MARKDOWN_OPTIONS, extensions: SYNTAX_EXTENSIONS });

/** Link targets by their normalised labels, as the parser keeps them. */
export type LinkTargets = TokensList['links'];

/**
 * The token tree of a Markdown text (no front matter). A stretch of a larger document is read with the
 * document's link targets, so its references resolve as they do in the whole.
 */
export function lexMarkdown(text: string, links?: LinkTargets): TokensList {
  const lexer = new reader.Lexer(reader.defaults);
  if (links) Object.assign(lexer.tokens.links, links);
  return lexer.lex(text);
}
