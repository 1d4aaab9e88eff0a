// The YAML block at the top of a document is metadata, not Markdown: without this its closing "---"
// would make the line above it a heading, coloured as one. Parsed as a block of its own while the
// editor reads the text, it is drawn as metadata.
import { tags } from '@lezer/highlight';
import type { MarkdownConfig } from '@lezer/markdown';

const FENCE = /^---[ \t]*$/;
const CLOSE = /^(?:---|\.\.\.)[ \t]*$/;

export const frontMatterSyntax: MarkdownConfig = {
  defineNodes: [
    { name: 'FrontMatter', block: true, style: tags.meta },
    { name: 'FrontMatterMark', style: tags.processingInstruction },
  ],
  parseBlock: [
    {
      name: 'FrontMatter',
      before: 'HorizontalRule',
      parse(cx, line) {
        if (cx.lineStart !== 0 || cx.depth > 1 || !FENCE.test(line.text)) return false;
        const marks = [cx.elt('FrontMatterMark', 0, 3)];
        // While it is being typed, an unclosed block runs on to the end of the text.
        while (cx.nextLine()) {
          if (CLOSE.test(line.text)) {
            marks.push(cx.elt('FrontMatterMark', cx.lineStart, cx.lineStart + 3));
            cx.nextLine();
            break;
          }
        }
        cx.addElement(cx.elt('FrontMatter', 0, cx.prevLineEnd(), marks));
        return true;
      },
    },
  ],
};
