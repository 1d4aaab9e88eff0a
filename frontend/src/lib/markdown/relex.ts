// Lexing only the stretch of a document that an edit touched. A top-level block that follows a blank line
// after a block which cannot run on past one (a paragraph, a heading, a closed fence) reads the same
// whatever came before it, so the tokens before the last such boundary ahead of the edit and after the
// first behind it are kept, and only the stretch between them is lexed again. Whatever could read
// differently in the whole text widens the stretch (a list, indented code, raw HTML or a table at its
// edge) or has the whole text lexed again (a link definition, which every block reads).
import type { Token, TokensList } from 'marked';
import { lexMarkdown } from './syntax';

/** A text and its tokens, with where each top-level token starts. */
export interface Lexed {
  text: string;
  tokens: TokensList;
  starts: number[];
}

const FENCE = /^ {0,3}(`{3,}|~{3,})/;
const CLOSING_FENCE = /^ {0,3}(`{3,}|~{3,})[ \t]*$/;
const ENDS_BLANK = /\n[ \t]*\n$/;
const ONLY_BLANK = /^\s*$/;
const DEFINITION = /^ {0,3}\[[^\]\n]+\]:/m;
// How many boundaries further each retry looks when a stretch ends inside something still open.
const RETRIES = [0, 3, 15];

function startsOf(tokens: Token[]): number[] {
  const starts: number[] = [];
  let at = 0;
  for (const token of tokens) {
    starts.push(at);
    at += token.raw.length;
  }
  starts.push(at);
  return starts;
}

function lexed(text: string, tokens: TokensList): Lexed {
  return { text, tokens, starts: startsOf(tokens) };
}

/** The whole text lexed. */
export const lexWhole = (text: string): Lexed => lexed(text, lexMarkdown(text));

// A blank line of its own; a caption left in the place of its paragraph is none.
const blank = (token: Token | undefined) => token?.type === 'space' && ONLY_BLANK.test(token.raw);

function closedFence(raw: string): boolean {
  const open = FENCE.exec(raw);
  const body = raw.replace(/\n[ \t\n]*$/, '');
  if (!open || !body.includes('\n')) return false;
  const close = CLOSING_FENCE.exec(body.slice(body.lastIndexOf('\n') + 1));
  return close !== null && close[1][0] === open[1][0] && close[1].length >= open[1].length;
}

/** The block cannot take in what follows a blank line after it. */
function ends(token: Token | undefined): boolean {
  switch (token?.type) {
    case 'paragraph':
    case 'heading':
    case 'hr':
    case 'blockquote':
    case 'blockMath':
      return true;
    case 'code':
      return closedFence(token.raw);
    default:
      return false;
  }
}

/** Token `at` starts afresh: nothing before it can reach into it (at the end: into what follows). */
function freshStart(tokens: Token[], at: number): boolean {
  if (at === 0) return true;
  const before = tokens[at - 1];
  if (blank(before)) return at === 1 || ends(tokens[at - 2]);
  return ends(before) && ENDS_BLANK.test(before.raw);
}

/** Index of the top-level token holding offset `at` (the last token for the text's end). */
function tokenAt(starts: number[], at: number): number {
  let low = 0;
  let high = starts.length - 2;
  while (low < high) {
    const mid = (low + high + 1) >> 1;
    if (starts[mid] <= at) low = mid;
    else high = mid - 1;
  }
  return low;
}

// Texts are compared a stretch at a time first: the engine compares two stretches far faster than a
// loop compares their characters.
const STRETCH = 4096;

/** Lengths of the texts' common start and common end, not overlapping. */
function commonEnds(a: string, b: string): [number, number] {
  const most = Math.min(a.length, b.length);
  let head = 0;
  while (head + STRETCH <= most && a.slice(head, head + STRETCH) === b.slice(head, head + STRETCH)) head += STRETCH;
  while (head < most && a.charCodeAt(head) === b.charCodeAt(head)) head++;
  const room = most - head;
  let tail = 0;
  const same = (n: number) =>
    a.slice(a.length - tail - n, a.length - tail) === b.slice(b.length - tail - n, b.length - tail);
  while (tail + STRETCH <= room && same(STRETCH)) tail += STRETCH;
  while (tail < room && a.charCodeAt(a.length - 1 - tail) === b.charCodeAt(b.length - 1 - tail)) tail++;
  return [head, tail];
}

const covers = (previous: Lexed) => previous.starts.at(-1) === previous.text.length;

/**
 * Later boundaries in the old tokens where a stretch may end: a fresh start after the edit, past at least
 * one unchanged character (text inserted right at a block's start belongs to that block's line).
 */
function endCandidates(previous: Lexed, from: number, changedTo: number): number[] {
  const { tokens, starts } = previous;
  const found: number[] = [];
  for (let m = from; m < tokens.length && found.length <= RETRIES.at(-1)!; m++) {
    if (starts[m] > changedTo && tokens[m].type !== 'table' && freshStart(tokens, m)) found.push(m);
  }
  return found;
}

/**
 * The tokens of `text`, reusing those of `previous` outside the stretch the edit touched. Lexes the
 * whole text when there is nothing to reuse or when the edit may reach beyond its stretch.
 */
export function relex(previous: Lexed | null, text: string): Lexed {
  if (!previous || text.includes('\r') || !covers(previous) || previous.tokens.length === 0) return lexWhole(text);
  if (previous.text === text) return previous;
  const { tokens, starts } = previous;
  const [head, tail] = commonEnds(previous.text, text);
  const shift = text.length - previous.text.length;
  let first = tokenAt(starts, Math.max(0, head - 1));
  while (!freshStart(tokens, first)) first--;
  const from = starts[first];
  const candidates = endCandidates(previous, first + 1, previous.text.length - tail);
  for (const retry of RETRIES) {
    const last = candidates[retry] ?? tokens.length;
    const oldEnd = starts[last];
    const stretch = text.slice(from, oldEnd + shift);
    if (DEFINITION.test(stretch) || DEFINITION.test(previous.text.slice(from, oldEnd))) break;
    const fresh = lexMarkdown(stretch, tokens.links);
    const whole = startsOf(fresh).at(-1) === stretch.length;
    if (whole && (last === tokens.length || freshStart(fresh, fresh.length))) {
      const joined = [...tokens.slice(0, first), ...fresh, ...tokens.slice(last)] as Token[] as TokensList;
      joined.links = tokens.links;
      return lexed(text, joined);
    }
    if (last === tokens.length) break;
  }
  return lexWhole(text);
}
