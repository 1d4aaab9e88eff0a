// The document's outline: numbered headings of levels 1 to 4, outside fenced code, and their folding.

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

const HEADING = /^(#{1,4})\s+(.+)$/;
const FENCE = '```';

function headingNumber(counters: number[], level: number): string {
  return level === 1 ? `${counters[0]}. ` : `${counters.slice(0, level).join('.')} `;
}

export function buildOutline(text: string): OutlineEntry[] {
  if (text === '') return [];
  const entries: OutlineEntry[] = [];
  const counters = [0, 0, 0, 0, 0, 0];
  let inCode = false;
  text.split('\n').forEach((raw, lineIndex) => {
    const line = raw.endsWith('\r') ? raw.slice(0, -1) : raw;
    if (line.trim().startsWith(FENCE)) {
      inCode = !inCode;
      return;
    }
    const match = inCode ? null : HEADING.exec(line);
    if (!match) return;
    const level = match[1].length;
    counters[level - 1]++;
    counters.fill(0, level);
    const title = match[2].trim();
    entries.push({
      level,
      text: title,
      displayText: headingNumber(counters, level) + title,
      lineIndex,
      collapsed: false,
      hidden: false,
      hasChildren: false,
      id: `toc-${lineIndex}`,
    });
  });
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
