// Where a Markdown text holds code (fenced blocks, indented blocks, inline spans), read from the
// CommonMark syntax tree the editor also uses. Commands that rewrite mark-up leave code alone.
import { commonmarkLanguage } from '@codemirror/lang-markdown';
import { ensureSyntaxTree, syntaxTree } from '@codemirror/language';
import type { EditorState } from '@codemirror/state';
import type { SyntaxNode, Tree } from '@lezer/common';

const CODE_NODES = new Set(['FencedCode', 'CodeBlock', 'InlineCode']);

// A position at the very end of a code node is still inside it unless the node ends with its closing
// mark: an unclosed fence runs on to the end of the document, an indented block ends with its text.
function endsOpen(node: SyntaxNode): boolean {
  if (node.name === 'CodeBlock') return true;
  if (node.name === 'InlineCode') return false;
  return node.getChildren('CodeMark').length < 2;
}

/** Whether the cursor at pos stands in code: what is typed or pasted there becomes code. */
export function insideCode(state: EditorState, pos: number): boolean {
  // The parse may not have reached the position yet (it runs in the background for long texts).
  const tree = ensureSyntaxTree(state, state.doc.length, 200) ?? syntaxTree(state);
  for (let node: SyntaxNode | null = tree.resolveInner(pos, -1); node; node = node.parent) {
    if (CODE_NODES.has(node.name) && node.from < pos && (pos < node.to || endsOpen(node))) return true;
  }
  return false;
}

function codeRanges(tree: Tree): Array<[number, number]> {
  const ranges: Array<[number, number]> = [];
  tree.iterate({
    enter(node) {
      if (!CODE_NODES.has(node.name)) return true;
      ranges.push([node.from, node.to]);
      return false;
    },
  });
  return ranges;
}

/** The code's own mark-up never matches a text pattern in the mask. */
export const CODE_MASK = '\u0001';

/**
 * The text with every character of code, line feeds aside, replaced by CODE_MASK: patterns run over it
 * find mark-up outside code only, at the same positions as in the text.
 */
export function maskCode(text: string): string {
  let masked = '';
  let at = 0;
  for (const [from, to] of codeRanges(commonmarkLanguage.parser.parse(text))) {
    masked += text.slice(at, from) + text.slice(from, to).replace(/[^\n]/g, CODE_MASK);
    at = to;
  }
  return masked + text.slice(at);
}
