// Colours emphasis in the visible part of the text. Only the lines on screen are searched: all of them
// when the viewport moves, and after an edit only the changed lines in view, the other colours being
// moved along with the text, so a keystroke costs the same in a short and a long document.
import { type ChangeSet, type Text } from '@codemirror/state';
import { Decoration, EditorView, ViewPlugin, type DecorationSet, type ViewUpdate } from '@codemirror/view';
import { emphasisColours, findEmphasis, type EmphasisKind } from './emphasis';

const kinds = Object.keys(emphasisColours) as EmphasisKind[];
const marks = Object.fromEntries(
  kinds.map((kind) => [kind, Decoration.mark({ class: `cm-emphasis-${kind}` })]),
) as Record<EmphasisKind, Decoration>;

interface Span {
  from: number;
  to: number;
}

/** The emphasis marks of the whole lines from..to. */
function marksIn(doc: Text, { from, to }: Span) {
  const start = doc.lineAt(from).from;
  return findEmphasis(doc.sliceString(start, doc.lineAt(to).to), start).map((m) => marks[m.kind].range(m.from, m.to));
}

/** Whole lines covering `spans` (sorted), merged where they touch, clipped to the document. */
function wholeLines(doc: Text, spans: readonly Span[]): Span[] {
  const lines: Span[] = [];
  for (const { from, to } of spans) {
    const span = { from: doc.lineAt(Math.min(from, doc.length)).from, to: doc.lineAt(Math.min(to, doc.length)).to };
    const last = lines[lines.length - 1];
    if (last && span.from <= last.to + 1) last.to = Math.max(last.to, span.to);
    else lines.push(span);
  }
  return lines;
}

/** Every emphasis in the lines of the visible ranges. */
export function visibleEmphasis(doc: Text, visible: readonly Span[]): DecorationSet {
  return Decoration.set(wholeLines(doc, visible).flatMap((span) => marksIn(doc, span)));
}

/**
 * The colours after an edit: those before moved through the changes, and the changed lines that are in
 * view searched again. Lines outside the view keep whatever they had (they are searched when shown).
 */
export function emphasisAfterEdit(
  before: DecorationSet,
  changes: ChangeSet,
  doc: Text,
  visible: readonly Span[],
): DecorationSet {
  const changed: Span[] = [];
  changes.iterChangedRanges((_fromA, _toA, from, to) => {
    for (const range of visible) {
      const span = { from: Math.max(from, range.from), to: Math.min(to, range.to) };
      if (span.from <= span.to) changed.push(span);
    }
  });
  let set = before.map(changes);
  for (const lines of wholeLines(doc, changed)) {
    set = set.update({
      filterFrom: lines.from,
      filterTo: lines.to,
      filter: (from, to) => to < lines.from || from > lines.to,
      add: marksIn(doc, lines),
    });
  }
  return set;
}

const plugin = ViewPlugin.fromClass(
  class {
    decorations: DecorationSet;
    constructor(view: EditorView) {
      this.decorations = visibleEmphasis(view.state.doc, view.visibleRanges);
    }
    update(update: ViewUpdate) {
      const { doc } = update.state;
      if (update.viewportChanged) this.decorations = visibleEmphasis(doc, update.view.visibleRanges);
      else if (update.docChanged)
        this.decorations = emphasisAfterEdit(this.decorations, update.changes, doc, update.view.visibleRanges);
    }
  },
  { decorations: (v) => v.decorations },
);

// The colour also wins over the highlighter's colours of the marks and words inside.
const theme = EditorView.baseTheme(
  Object.fromEntries(
    kinds.map((kind) => [`.cm-emphasis-${kind}, .cm-emphasis-${kind} *`, { color: emphasisColours[kind] }]),
  ),
);

export const emphasisMarks = [plugin, theme];
