// Citations and the reference list, formatted by the citation processor with the same GB/T 7714
// numeric style the export uses. The processor is loaded only when a document cites something.
import type { CiteToken } from '../markdown/syntax';
import type { BibReference } from '../references/bibliography';

export interface FormattedCitations {
  /** The HTML of each citation given, in order. */
  citations: string[];
  /** The reference list's entries as HTML ("" when nothing is cited). */
  bibliography: string;
}

export interface CitationFormatter {
  format(cites: CiteToken[]): FormattedCitations;
}

let loading: Promise<(entries: BibReference[]) => CitationFormatter> | null = null;

/** The formatter for a bibliography, the processor imported on first use. */
export async function loadCitationFormatter(entries: BibReference[]): Promise<CitationFormatter> {
  loading ??= import('./citeproc_engine').then((m) => m.citationFormatter);
  return (await loading)(entries);
}
