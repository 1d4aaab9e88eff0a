// Figure, table and equation labels in the converter's cross-reference mark-up: finding the ones a text
// has, and giving every unlabelled figure, display equation and pipe table one with a fresh id.
import { maskCode } from '../markdown/code';

export interface FigureLabel {
  id: string;
  alt: string;
  url: string;
}

export interface TableLabel {
  id: string;
  caption: string;
}

export interface EquationLabel {
  id: string;
}

export interface Labels {
  figs: FigureLabel[];
  tbls: TableLabel[];
  eqs: EquationLabel[];
}

const ID_ALPHABET = 'abcdefghijklmnopqrstuvwxyz0123456789';
const ID_LENGTH = 8;

/** Eight characters of [a-z0-9], from the cryptographic source when the page has one. */
export function randomLabelId(): string {
  const crypto = globalThis.crypto;
  if (crypto?.getRandomValues) {
    return Array.from(
      crypto.getRandomValues(new Uint8Array(ID_LENGTH)),
      (b) => ID_ALPHABET[b % ID_ALPHABET.length],
    ).join('');
  }
  let id = '';
  for (let i = 0; i < ID_LENGTH; i++) id += ID_ALPHABET[Math.floor(Math.random() * ID_ALPHABET.length)];
  return id;
}

const LABELLED_FIGURE = /\s*!\[([^\]]*)\]\(([^)]+)\)\s*\{#fig:([^}]+)\}/g;
const TABLE_CAPTION = /^\s*:\s*(.*?)\s*\{#tbl:([^}]+)\}\s*$/;
const LABELLED_EQUATION = /(\$\$[\s\S]*?\$\$)\s*\{#eq:([^}]+)\}/g;

export function collectLabels(text: string): Labels {
  const figs = [...text.matchAll(LABELLED_FIGURE)].map((m) => ({ id: m[3], alt: m[1].trim(), url: m[2] }));
  const tbls: TableLabel[] = [];
  for (const line of text.split('\n')) {
    const m = TABLE_CAPTION.exec(line);
    if (m) tbls.push({ id: m[2], caption: m[1].trim() });
  }
  const eqs = [...text.matchAll(LABELLED_EQUATION)].map((m) => ({ id: m[2] }));
  return { figs, tbls, eqs };
}

const IMAGE = /!\[([^\]]*)\]\(([^)]+)\)(\{[^}]*\})?/g;
const EQUATION = /(\$\$[\s\S]*?\$\$)(\s*\{#eq:[^}]+\})?/g;
const TABLE_ROW = /^\s*\|.*\|\s*$/;
const TABLE_SEPARATOR = /^\s*\|?(\s*:?-+:?\s*\|)+\s*:?-+:?\s*\|?\s*$/;
const CAPTION_LINE = /^\s*:\s.*\{#tbl:[^}]+\}\s*$/;
export const TABLE_CAPTION_PLACEHOLDER = '表格标题待修改';

/** Text to add at a position; the labelling passes only ever add, so the user's own text stays. */
interface Insertion {
  at: number;
  text: string;
}

// Each pass reads the text with its code masked, so mark-up inside code is never labelled.
function figureInsertions(masked: string): Insertion[] {
  return [...masked.matchAll(IMAGE)].flatMap((m) => {
    const end = m.index + m[0].length;
    const block = m[3];
    if (block === undefined) return [{ at: end, text: `{#fig:fig-${randomLabelId()}}` }];
    if (block.includes('#fig:')) return [];
    return [{ at: end - 1, text: ` #fig:fig-${randomLabelId()}` }];
  });
}

function equationInsertions(masked: string): Insertion[] {
  return [...masked.matchAll(EQUATION)].flatMap((m) =>
    m[2] === undefined ? [{ at: m.index + m[1].length, text: ` \n{#eq:eq-${randomLabelId()}}` }] : [],
  );
}

function hasCaptionAbove(lines: string[], header: number): boolean {
  for (let i = header - 1; i >= 0; i--) {
    if (lines[i].trim() !== '') return CAPTION_LINE.test(lines[i]);
  }
  return false;
}

function tableInsertions(masked: string): Insertion[] {
  const lines = masked.split('\n');
  const insertions: Insertion[] = [];
  let at = 0;
  lines.forEach((line, i) => {
    const isHeader = i < lines.length - 1 && TABLE_ROW.test(line) && TABLE_SEPARATOR.test(lines[i + 1]);
    if (isHeader && !hasCaptionAbove(lines, i)) {
      insertions.push({ at, text: `: ${TABLE_CAPTION_PLACEHOLDER} {#tbl:tbl-${randomLabelId()}}\n\n` });
    }
    at += line.length + 1;
  });
  return insertions;
}

function labelPass(text: string, find: (masked: string) => Insertion[]): string {
  let out = '';
  let at = 0;
  for (const insertion of find(maskCode(text))) {
    out += text.slice(at, insertion.at) + insertion.text;
    at = insertion.at;
  }
  return out + text.slice(at);
}

/**
 * Labels every unlabelled figure, display equation and pipe table outside code, in that order. It only
 * adds labels, and a labelled item is left as it is, so a second run changes nothing.
 */
export function formatCrossReferences(text: string): string {
  return [figureInsertions, equationInsertions, tableInsertions].reduce(labelPass, text);
}
