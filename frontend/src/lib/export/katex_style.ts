// KaTeX's style sheet for an exported page, with the fonts its formulas use inside it as data: addresses
// (only the WOFF2 form, which every current browser reads). The fonts are the page's own bundled ones.
import KATEX_CSS from 'katex/dist/katex.min.css?raw';

const FONT_URLS: Record<string, string> = Object.fromEntries(
  Object.entries(
    import.meta.glob('../../../node_modules/katex/dist/fonts/*.woff2', {
      query: '?url',
      import: 'default',
      eager: true,
    }) as Record<string, string>,
  ).map(([path, url]) => [path.slice(path.lastIndexOf('/') + 1), url]),
);

/** Fetches one of the page's own files as base64. */
export type FetchBase64 = (url: string) => Promise<string>;

const FONT_FACE = /@font-face\{([^}]*)\}/g;
const RULE = /([^{}]+)\{([^{}]*)\}/g;
const FAMILY = /KaTeX_\w+/g;

/** The classes an element of the markup carries, all of them. */
function classesIn(html: string): Set<string> {
  const classes = new Set<string>();
  for (const [, list] of html.matchAll(/class="([^"]*)"/g))
    for (const name of list.split(/\s+/)) if (name) classes.add(name);
  return classes;
}

/**
 * The KaTeX font families the markup needs: those named by a rule whose every class (other than the
 * root's "katex") is in the markup. A document without formulas needs none.
 */
export function neededFamilies(css: string, html: string): Set<string> {
  const classes = classesIn(html);
  const families = new Set<string>();
  if (!classes.has('katex')) return families;
  for (const [, selectors, body] of css.replace(FONT_FACE, '').matchAll(RULE)) {
    const named = body.match(FAMILY);
    if (!named) continue;
    const applies = selectors
      .split(',')
      .some((selector) =>
        [...selector.matchAll(/\.([\w-]+)/g)].every(([, name]) => name === 'katex' || classes.has(name)),
      );
    if (applies) for (const family of named) families.add(family);
  }
  return families;
}

/** Each @font-face of a needed family with its WOFF2 file inline; the others left out. */
async function inlineFonts(css: string, needed: Set<string>, fetchBase64: FetchBase64): Promise<string> {
  const faces = [...css.matchAll(FONT_FACE)];
  const inlined = await Promise.all(
    faces.map(async ([face, body]) => {
      const family = body.match(FAMILY)?.[0] ?? '';
      const file = /url\(fonts\/([\w-]+\.woff2)\)/.exec(body)?.[1] ?? '';
      if (!needed.has(family) || !FONT_URLS[file]) return '';
      const data = await fetchBase64(FONT_URLS[file]);
      return face.replace(/src:[^;}]*/, `src:url(data:font/woff2;base64,${data}) format("woff2")`);
    }),
  );
  let at = 0;
  return css.replace(FONT_FACE, () => inlined[at++]);
}

/** The style sheet for markup typeset by typesetMath; "" when it holds no formula. */
export async function katexStyle(html: string, fetchBase64: FetchBase64, css: string = KATEX_CSS): Promise<string> {
  const needed = neededFamilies(css, html);
  if (needed.size === 0) return '';
  return inlineFonts(css, needed, fetchBase64);
}

/** The page's own file at an address, as base64. */
export async function fetchOwnFile(url: string): Promise<string> {
  const response = await fetch(url);
  if (!response.ok) throw new Error(`${url}: ${response.status}`);
  const bytes = new Uint8Array(await response.arrayBuffer());
  let binary = '';
  for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(binary);
}
