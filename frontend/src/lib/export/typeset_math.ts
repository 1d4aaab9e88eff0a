// Mathematics typeset once, when the page is written: the exported file needs no script and no network
// to show it. MathML rides along for readers that do not see the HTML layout.
import katex from 'katex';

/** Replaces each converter formula span's TeX with KaTeX's HTML and MathML; a bad formula shows in red. */
export function typesetMath(root: Element): void {
  for (const span of root.querySelectorAll('span.math')) {
    const tex = span.firstChild?.textContent;
    if (tex === undefined || tex === null) continue;
    span.innerHTML = katex.renderToString(tex, {
      displayMode: span.classList.contains('display'),
      output: 'htmlAndMathml',
      throwOnError: false,
      trust: false,
    });
  }
}
