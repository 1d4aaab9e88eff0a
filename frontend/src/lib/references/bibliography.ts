// The bibliography the "@bib" completion and the citation hover read: one list for the whole page,
// reloaded whenever an editor is built.
import { ReadBibReferences } from '../bindings/soft';
import { store } from '../stores/store';

export interface BibReference {
  id: string;
  type: string;
  title: string;
  author: string;
  year: string;
  journal: string;
}

export const bibReferences = store<BibReference[]>([]);

/** Reads "ref.bib" through the backend; anything unreadable leaves an empty list, silently. */
export async function loadBibReferences(): Promise<BibReference[]> {
  let list: BibReference[] = [];
  try {
    const parsed: unknown = JSON.parse(await ReadBibReferences());
    if (Array.isArray(parsed)) list = parsed as BibReference[];
  } catch {
    // No bibliography: completion offers no citations.
  }
  bibReferences.set(list);
  return list;
}
