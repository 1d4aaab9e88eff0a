// The YAML block at the top of a document: metadata, not Markdown. It opens with "---" on the first line
// and closes with "---" or "..." on a line of its own; a block that is not a YAML mapping is text.
import { parse } from 'yaml';

export interface FrontMatter {
  meta: Record<string, unknown>;
  /** Characters the block takes, its closing line's end included. */
  length: number;
  /** Lines it takes. */
  lines: number;
}

const BLOCK = /^---[ \t]*\r?\n(?:([\s\S]*?)\r?\n)??(?:---|\.\.\.)[ \t]*(?:\r?\n|$)/;

export function readFrontMatter(text: string): FrontMatter | null {
  const m = BLOCK.exec(text);
  if (!m) return null;
  let meta: unknown;
  try {
    meta = parse(m[1] ?? '');
  } catch {
    return null;
  }
  if (meta === null || meta === undefined) meta = {};
  if (typeof meta !== 'object' || Array.isArray(meta)) return null;
  const body = m[0];
  return {
    meta: meta as Record<string, unknown>,
    length: body.length,
    lines: body.split('\n').length - (body.endsWith('\n') ? 1 : 0),
  };
}

/** A metadata value as one line of text: lists joined by commas, maps by their "name" fields. */
export function metaText(value: unknown): string {
  if (value === null || value === undefined) return '';
  if (Array.isArray(value)) return value.map(metaText).filter(Boolean).join(', ');
  if (typeof value === 'object') return metaText((value as Record<string, unknown>).name ?? '');
  if (value instanceof Date) return value.toISOString().slice(0, 10);
  return String(value);
}
