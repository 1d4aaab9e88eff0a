// Editing commands as plain text transformations: the editor applies their results to the document.

/** A replacement of from..to by insert, and the range to select afterwards (document positions). */
export interface TextEdit {
  from: number;
  to: number;
  insert: string;
  selectFrom: number;
  selectTo: number;
}

/** What an empty selection becomes between emphasis markers. */
export const EMPHASIS_PLACEHOLDER = '文本';

/**
 * Emphasis on or off for the selection from..to holding `selected`; `before` and `after` are the marker's
 * length of text just outside the selection. Markers inside the selection are removed, markers around it
 * are removed, otherwise markers are added.
 */
export function emphasisEdit(
  selected: string,
  before: string,
  after: string,
  from: number,
  to: number,
  marker: string,
): TextEdit {
  const m = marker.length;
  if (selected.length >= 2 * m && selected.startsWith(marker) && selected.endsWith(marker)) {
    const inner = selected.slice(m, selected.length - m);
    return { from, to, insert: inner, selectFrom: from, selectTo: from + inner.length };
  }
  const body = selected || EMPHASIS_PLACEHOLDER;
  if (before === marker && after === marker) {
    return { from: from - m, to: to + m, insert: body, selectFrom: from - m, selectTo: from - m + body.length };
  }
  return { from, to, insert: marker + body + marker, selectFrom: from + m, selectTo: from + m + body.length };
}

/** Tab-separated text of more than one line: what the table button turns into a table. */
export function isTableText(text: string): boolean {
  return text.includes('\t') && /[\r\n]/.test(text.trim());
}

/**
 * A grid of cells as a spreadsheet puts it on the clipboard: two or more lines, each with the same number
 * (at least two) of tab-separated cells. Only such text is worth turning into a table on paste; code with
 * tabs in it (a Makefile rule, an indented listing) is not.
 */
export function isCellGrid(text: string): boolean {
  const lines = text.replace(/(\r\n|\r|\n)+$/, '').split(/\r\n|\r|\n/);
  const width = lines[0].split('\t').length;
  return lines.length >= 2 && width >= 2 && lines.every((line) => line.split('\t').length === width);
}

export const TABLE_TEMPLATE = '| 列1 | 列2 | 列3 |\n| --- | --- | --- |\n|  |  |  |\n';

function tableLine(cells: string[]): string {
  return `| ${cells.map((c) => c.trim()).join(' | ')} |\n`;
}

/** A Markdown table from tab-separated rows; the first row is the header, short rows are padded. */
export function tsvToTable(text: string): string {
  const rows = text
    .trim()
    .split(/\r\n|\r|\n/)
    .map((line) => line.split('\t'));
  const width = Math.max(...rows.map((cells) => cells.length));
  const padded = rows.map((cells) => [...cells, ...Array<string>(width - cells.length).fill('')]);
  const [header, ...body] = padded;
  return [header, Array<string>(width).fill('---'), ...body].map(tableLine).join('');
}

/** \( … \) becomes $…$ and \[ … \] becomes $$…$$; a run holding its own closing bracket is left alone. */
export function convertMathDelimiters(text: string): string {
  return text
    .replace(/\\\(([^)]*?)\\\)/g, (_, run: string) => `$${run.trim()}$`)
    .replace(/\\\[([^\]]*?)\\\]/g, (_, run: string) => `$$${run.trim()}$$`);
}

export const ZOOM_MIN = 10;
export const ZOOM_MAX = 32;
export const ZOOM_START = 14;
export const zoomIn = (zoom: number) => Math.min(zoom + 2, ZOOM_MAX);
export const zoomOut = (zoom: number) => Math.max(zoom - 2, ZOOM_MIN);

/**
 * The start of the "@" query the completion looks at: within the 250 characters of the line before the
 * cursor, the nearest "@". Returns its index in lineBefore, or -1.
 */
export function atQueryStart(lineBefore: string): number {
  const windowStart = Math.max(0, lineBefore.length - 250);
  const at = lineBefore.lastIndexOf('@');
  return at >= windowStart ? at : -1;
}

/** A tab's name without its final extension, as the export commands receive it. */
export function exportBaseName(name: string): string {
  return name.replace(/\.\w+$/, '');
}

/**
 * The one change that turns `before` into `after`: the differing middle between their common start and
 * end. Replacing only that keeps the cursor and folds outside it where they were.
 */
export function minimalChange(before: string, after: string): { from: number; to: number; insert: string } {
  const limit = Math.min(before.length, after.length);
  let start = 0;
  while (start < limit && before.charCodeAt(start) === after.charCodeAt(start)) start++;
  let end = 0;
  while (end < limit - start && before.charCodeAt(before.length - 1 - end) === after.charCodeAt(after.length - 1 - end))
    end++;
  return { from: start, to: before.length - end, insert: after.slice(start, after.length - end) };
}
