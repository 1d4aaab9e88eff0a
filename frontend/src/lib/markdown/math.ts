// Where TeX mathematics starts and ends, by the export's rule for dollars: "$" opens only before a
// non-blank, closes only after a non-blank and not before a digit, "\$" is a dollar, and no formula spans
// a blank line. A display formula may carry an equation label right after it: "$$x$$ {#eq:id}".

export interface MathSpan {
  raw: string;
  tex: string;
  display: boolean;
  /** "eq:id" when a label follows the formula. */
  label?: string;
}

const LABEL = /^[ \t]*\n?[ \t]*\{#(eq:[^}\s]+)\}/;
const INLINE = /^\$(?![\s$])((?:[^$\\\n]|\\[\s\S]|\n(?![ \t]*\n))*?[^\s\\])\$(?!\d)/;
const DISPLAY = /^\$\$((?:[^$\\]|\\[\s\S]|\$(?!\$))+?)\$\$/;
const BLANK_LINE = /\n[ \t]*\n/;

function withLabel(span: MathSpan, rest: string): MathSpan {
  const m = LABEL.exec(rest);
  return m ? { ...span, raw: span.raw + m[0], label: m[1] } : span;
}

/** The formula at the start of src (inline text), or null. */
export function mathAt(src: string): MathSpan | null {
  const display = DISPLAY.exec(src);
  if (display) {
    if (BLANK_LINE.test(display[1])) return null;
    return withLabel({ raw: display[0], tex: display[1], display: true }, src.slice(display[0].length));
  }
  if (src.startsWith('$$')) return null;
  const inline = INLINE.exec(src);
  return inline ? { raw: inline[0], tex: inline[1], display: false } : null;
}

// A formula of its own lines: from "$$" at a block's start to the next "$$", nothing after it on its line
// but a label.
const BLOCK = /^\$\$((?:[^$\\]|\\[\s\S]|\$(?!\$))*?)\$\$[ \t]*/;

/** The display formula that makes the whole block at the start of src, or null. */
export function mathBlockAt(src: string): MathSpan | null {
  const m = BLOCK.exec(src);
  if (!m || BLANK_LINE.test(m[1])) return null;
  const span = withLabel({ raw: m[0], tex: m[1], display: true }, src.slice(m[0].length));
  const end = /^[ \t]*(?:\n|$)/.exec(src.slice(span.raw.length));
  return end ? { ...span, raw: span.raw + end[0] } : null;
}

/** Where, in inline text, a formula may start: a dollar that no backslash escapes. */
export function mathStart(src: string): number | undefined {
  const at = src.search(/(?<!\\)\$/);
  return at < 0 ? undefined : at;
}
