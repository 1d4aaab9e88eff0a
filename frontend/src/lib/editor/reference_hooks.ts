// Where the cross-reference and citation commands plug into the editor: the "@" completion list and the
// hover box's lookup. Until those commands exist both find nothing.

export interface ReferenceCompletion {
  label: string;
  detail?: string;
  /** Inserted in place of "@…"; the label when absent. */
  insert?: string;
}

export type ReferenceKind = 'figure' | 'table' | 'citation' | 'equation';

/** The completion list for the text from "@" to the cursor, built from the whole text. */
export function referenceCompletions(_text: string, _query: string): ReferenceCompletion[] {
  return [];
}

/** The reference or citation in square brackets around a column of a line, when it has a detail. */
export function lookupReference(_line: string, _column: number): { kind: ReferenceKind; detail: string } | null {
  return null;
}

const kindLabels: Record<ReferenceKind, string> = { figure: '图片', table: '表格', citation: '文献', equation: '公式' };

export function hoverText(kind: ReferenceKind, detail: string): string {
  return `${kindLabels[kind]}: ${detail}`;
}
