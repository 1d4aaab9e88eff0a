// Colours emphasis in the visible part of the text. Only the lines on screen are searched, and only when
// the text or the viewport changes, so the cost does not grow with the document.
import { RangeSetBuilder } from '@codemirror/state';
import { Decoration, EditorView, ViewPlugin, type DecorationSet, type ViewUpdate } from '@codemirror/view';
import { emphasisColours, findEmphasis, type EmphasisKind } from './emphasis';

const kinds = Object.keys(emphasisColours) as EmphasisKind[];
const marks = Object.fromEntries(kinds.map((kind) => [kind, Decoration.mark({ class: `cm-emphasis-${kind}` })])) as Record<
  EmphasisKind,
  Decoration
>;

function visibleEmphasis(view: EditorView): DecorationSet {
  const builder = new RangeSetBuilder<Decoration>();
  const doc = view.state.doc;
  let searched = 0;
  for (const { from, to } of view.visibleRanges) {
    // Whole lines, so a run cut by the range's edge is still seen; lines already searched are skipped.
    const start = Math.max(doc.lineAt(from).from, searched);
    const end = doc.lineAt(to).to;
    if (start > end) continue;
    for (const match of findEmphasis(doc.sliceString(start, end), start)) builder.add(match.from, match.to, marks[match.kind]);
    searched = end + 1;
  }
  return builder.finish();
}

const plugin = ViewPlugin.fromClass(
  class {
    decorations: DecorationSet;
    constructor(view: EditorView) {
      this.decorations = visibleEmphasis(view);
    }
    update(update: ViewUpdate) {
      if (update.docChanged || update.viewportChanged) this.decorations = visibleEmphasis(update.view);
    }
  },
  { decorations: (v) => v.decorations },
);

// The colour also wins over the highlighter's colours of the marks and words inside.
const theme = EditorView.baseTheme(
  Object.fromEntries(kinds.map((kind) => [`.cm-emphasis-${kind}, .cm-emphasis-${kind} *`, { color: emphasisColours[kind] }])),
);

export const emphasisMarks = [plugin, theme];
