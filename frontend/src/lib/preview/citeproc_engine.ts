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
function format(items: Map<string, CslItem>, cites: CiteToken[]): FormattedCitations {
  const engine = new CSL.Engine(
    {
      retrieveLocale: (lang: string) => locales[lang] ?? locales['en-US'],
      retrieveItem: (id: string) => items.get(id),
    },
    style,
    'zh-CN',
  );
  // A citation with a key the bibliography lacks is written as the export writes it: one bracket, its
  // items in the order given, each known one by its number and each unknown one as "key?". Its known
  // items are formatted one by one for their numbers; the order of first citation stays the same.
  const missingOf = (cite: CiteToken) => cite.items.filter((i) => !isCrossReference(i.id) && !items.has(i.id));
  const clusters = cites.flatMap((cite, n) => {
    const known = cite.items.filter((i) => !isCrossReference(i.id) && items.has(i.id));
    const groups = missingOf(cite).length ? known.map((i) => [i]) : [known];
    return groups
      .filter((group) => group.length > 0)
      .map((group) => ({
        citationID: `c${n}:${group[0].id}`,
        citationItems: group.map((i) => ({ id: i.id, prefix: i.prefix, suffix: i.suffix })),
        properties: { noteIndex: 0 },
      }));
  });
  const texts = new Map<string, string>();
  if (clusters.length) {
    engine.updateItems([...new Set(clusters.flatMap((c) => c.citationItems.map((i) => i.id)))]);
    for (const [id, , html] of engine.rebuildProcessorState(clusters, 'html') as Array<[string, number, string]>)
      texts.set(id, html);
  }
  const citations = cites.map((cite, n) => {
    const missing = missingOf(cite);
    if (!missing.length) {
      const text = texts.get(`c${n}:${cite.items.find((i) => !isCrossReference(i.id))?.id}`);
      return text ? `<span class="cite">${text}</span>` : '';
    }
    const parts = cite.items
      .filter((i) => !isCrossReference(i.id))
      .map((i) =>
        items.has(i.id)
          ? (texts.get(`c${n}:${i.id}`) ?? '').replace(/<[^>]*>/g, '').replace(/^\[|\]$/g, '')
          : `<strong>${escapeHtml(i.id)}?</strong>`,
      );
    return `<span class="cite unresolved"><sup>[${parts.join(',')}]</sup></span>`;
  });
  const bibliography = clusters.length ? (engine.makeBibliography() as [unknown, string[]])[1].join('') : '';
  return { citations, bibliography };
}

export function citationFormatter(entries: BibReference[]): CitationFormatter {
  const items = new Map(entries.map((entry) => [entry.id, cslItem(entry)]));
  return { format: (cites) => format(items, cites) };
}
