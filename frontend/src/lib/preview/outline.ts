// The document's outline: its numbered headings of levels 1 to 4, as the preview draws and numbers them,
// and their folding.
import { readDocument } from '../markdown/document';

export interface OutlineEntry {
  level: number;
  text: string;
  displayText: string;
  lineIndex: number;
  collapsed: boolean;
  hidden: boolean;
  hasChildren: boolean;
  id: string;
}

export function buildOutline(text: string): OutlineEntry[] {
  if (text === '') return [];
  const entries = readDocument(text).headings.map((heading): OutlineEntry => ({
    level: heading.level,
    text: heading.text,
    displayText: `${heading.number} ${heading.text}`,
    lineIndex: heading.line,
    collapsed: false,
    hidden: false,
    hasChildren: false,
    id: `toc-${heading.line}`,
  }));
  entries.forEach((entry, i) => (entry.hasChildren = i + 1 < entries.length && entries[i + 1].level > entry.level));
  return entries;
}

/** The entries with the one at index folded or unfolded and every entry's visibility worked out again. */
export function toggleFold(entries: OutlineEntry[], index: number): OutlineEntry[] {
  const folds: number[] = [];
  return entries.map((entry, i) => {
    const collapsed = i === index ? !entry.collapsed : entry.collapsed;
    while (folds.length > 0 && folds[folds.length - 1] >= entry.level) folds.pop();
    const hidden = folds.length > 0;
    if (collapsed) folds.push(entry.level);
    return { ...entry, collapsed, hidden };
  });
}
