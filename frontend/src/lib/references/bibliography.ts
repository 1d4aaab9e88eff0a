// The bibliography the "@bib" completion, the citation hover and the preview's citations read: one list
// for the page, reloaded for the shown document (its own files when its front matter names them).
import { ReadBibReferences } from '../bindings/soft';
import { store } from '../stores/store';
import { plainBibText } from './bib_text';

export interface BibReference {
  id: string;
  type: string;
  title: string;
  author: string;
  year: string;
  journal: string;
  /** The entry's other fields (booktitle, publisher, pages, ...), lower-case names. */
  fields?: Record<string, string>;
}

export const bibReferences = store<BibReference[]>([]);

/** The path whose front matter may name a bibliography: a cloud note has no folder to resolve it in. */
export const bibliographyOwner = (tab: { path: string; source?: string }) => (tab.source === 'cloud' ? '' : tab.path);

/**
 * Reads the bibliography of the document at documentPath through the backend ("" for a document without
 * a folder: the per-user "ref.bib"); anything unreadable leaves an empty list, silently.
 */
export async function loadBibReferences(documentPath = ''): Promise<BibReference[]> {
  let list: BibReference[] = [];
  try {
    const parsed: unknown = JSON.parse(await ReadBibReferences(documentPath));
    if (Array.isArray(parsed))
      list = (parsed as BibReference[]).map((b) => ({ ...b, title: plainBibText(b.title ?? '') }));
  } catch {
    // No bibliography: completion offers no citations.
  }
  bibReferences.set(list);
  return list;
}
