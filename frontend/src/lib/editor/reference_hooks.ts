// Where the cross-reference and citation commands plug into the editor: the "@" completion list and the
// hover box's lookup.
import { referenceAt, referenceCandidates, type Candidate } from '../references/lookup';

/** The completion list for the text from "@" to the cursor, built from the whole text. */
export function referenceCompletions(text: string, query: string): Candidate[] {
  return referenceCandidates(text, query);
}

/** The bracketed reference or citation around a position of the text, when it has a detail. */
export function lookupReference(text: string, position: number): { kind: string; detail: string } | null {
  const found = referenceAt(text, position);
  return found && found.detail ? found : null;
}

const kindLabels: Record<string, string> = { fig: '图片', tbl: '表格', bib: '文献' };

export function hoverText(kind: string, detail: string): string {
  return `${kindLabels[kind] ?? '公式'}: ${detail}`;
}
