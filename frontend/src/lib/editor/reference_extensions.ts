// The "@" completion source and the hover box, in the editor's terms.
import { autocompletion, type CompletionContext, type CompletionResult } from '@codemirror/autocomplete';
import { EditorView, hoverTooltip } from '@codemirror/view';
import { hoverText, lookupReference, referenceCompletions } from './reference_hooks';
import { atQueryStart } from './text_commands';

const MAX_ENTRIES = 30;

function atCompletions(context: CompletionContext): CompletionResult | null {
  const line = context.state.doc.lineAt(context.pos);
  const before = line.text.slice(0, context.pos - line.from);
  const at = atQueryStart(before);
  if (at < 0) return null;
  const entries = referenceCompletions(context.state.doc.toString(), before.slice(at)).slice(0, MAX_ENTRIES);
  if (entries.length === 0) return null;
  return {
    from: line.from + at,
    to: context.pos,
    filter: false,
    options: entries.map((e) => ({ label: e.label, detail: e.detail, apply: e.insert })),
  };
}

const referenceHover = hoverTooltip((view, pos) => {
  const found = lookupReference(view.state.doc.toString(), pos);
  if (!found) return null;
  return {
    pos,
    create: () => {
      const dom = document.createElement('div');
      dom.className = 'cm-reference-hover';
      dom.textContent = hoverText(found.kind, found.detail);
      return { dom };
    },
  };
});

const hoverTheme = EditorView.theme({
  '.cm-reference-hover': {
    background: '#252526',
    color: '#ccc',
    border: '1px solid #333',
    fontSize: '12px',
    maxWidth: '240px',
    padding: '4px 8px',
  },
});

// The one completion source: overriding keeps the Markdown language's HTML tag completion out.
export const referenceExtensions = [autocompletion({ override: [atCompletions] }), referenceHover, hoverTheme];
