// Finding emphasis in text as the editor colours it: ***bold italic***, **bold**, *italic*. Runs never
// cross a line break, so any slice of whole lines can be searched on its own.

export type EmphasisKind = 'bold-italic' | 'bold' | 'italic';

export interface EmphasisMatch {
  from: number;
  to: number;
  kind: EmphasisKind;
}

export const emphasisColours: Record<EmphasisKind, string> = {
  'bold-italic': '#ff7ab6',
  bold: '#ffd166',
  italic: '#66d9ef',
};

// Alternatives in priority order; a global scan takes the first that matches at each position and
// continues behind it, so matches never overlap.
const EMPHASIS = /\*\*\*[^*\n]+?\*\*\*|\*\*[^*\n]+?\*\*|(?<!\*)\*[^*\n]+?\*(?!\*)/g;

/** Every emphasis in text, left to right; positions are offset by `base`. */
export function findEmphasis(text: string, base = 0): EmphasisMatch[] {
  const found: EmphasisMatch[] = [];
  for (const match of text.matchAll(EMPHASIS)) {
    const marks = match[0].startsWith('***') ? 3 : match[0].startsWith('**') ? 2 : 1;
    const kind: EmphasisKind = marks === 3 ? 'bold-italic' : marks === 2 ? 'bold' : 'italic';
    const from = base + match.index;
    found.push({ from, to: from + match[0].length, kind });
  }
  return found;
}
