// The citation processor set up with the GB/T 7714 numeric style and its locales, which the build takes
// from the system's style collection (see vite.config.ts).
import CSL from 'citeproc';
import { locales, style } from 'virtual:citation-style';
import type { CiteToken } from '../markdown/syntax';
import { isCrossReference } from '../markdown/citations';
import type { BibReference } from '../references/bibliography';
import type { CitationFormatter, FormattedCitations } from './citation_format';
import { cslItem, type CslItem } from './csl_items';

const escapeHtml = (text: string) => text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
// As the export writes a key it cannot find, raised like the style's numbers.
const unknown = (ids: string[]) =>
  `<span class="cite unresolved"><sup>[${ids.map((id) => `<strong>${escapeHtml(id)}?</strong>`).join(', ')}]</sup></span>`;

function format(items: Map<string, CslItem>, cites: CiteToken[]): FormattedCitations {
  const engine = new CSL.Engine(
    {
      retrieveLocale: (lang: string) => locales[lang] ?? locales['en-US'],
      retrieveItem: (id: string) => items.get(id),
    },
    style,
    'zh-CN',
  );
  const known = cites.map((cite) => cite.items.filter((i) => !isCrossReference(i.id) && items.has(i.id)));
  const clusters = known
    .map((list, n) => ({
      citationID: `c${n}`,
      citationItems: list.map((i) => ({ id: i.id, prefix: i.prefix, suffix: i.suffix })),
      properties: { noteIndex: 0 },
    }))
    .filter((c) => c.citationItems.length > 0);
  const texts = new Map<string, string>();
  if (clusters.length) {
    engine.updateItems([...new Set(clusters.flatMap((c) => c.citationItems.map((i) => i.id)))]);
    for (const [id, , html] of engine.rebuildProcessorState(clusters, 'html') as Array<[string, number, string]>)
      texts.set(id, html);
  }
  const citations = cites.map((cite, n) => {
    const missing = cite.items.filter((i) => !isCrossReference(i.id) && !items.has(i.id)).map((i) => i.id);
    const text = texts.get(`c${n}`);
    return [text ? `<span class="cite">${text}</span>` : '', missing.length ? unknown(missing) : '']
      .filter(Boolean)
      .join(' ');
  });
  const bibliography = clusters.length ? (engine.makeBibliography() as [unknown, string[]])[1].join('') : '';
  return { citations, bibliography };
}

export function citationFormatter(entries: BibReference[]): CitationFormatter {
  const items = new Map(entries.map((entry) => [entry.id, cslItem(entry)]));
  return { format: (cites) => format(items, cites) };
}
