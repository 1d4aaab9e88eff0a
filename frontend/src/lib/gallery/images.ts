// The gallery's pure parts: the images index as the page reads it, the shown list, sizes and links.
import { IMAGE_SERVER } from '../bindings/images';

/** One record of the images index. */
export interface ImageRecord {
  fileName: string;
  title?: string;
  refCount: number;
  size?: number;
  addedAt?: string;
}

export type SortKey = 'refCount' | 'name' | 'size' | 'date';

/** The select's options, in order. */
export const sortOptions: { label: string; value: SortKey }[] = [
  { label: '按引用', value: 'refCount' },
  { label: '按名称', value: 'name' },
  { label: '按大小', value: 'size' },
  { label: '按日期', value: 'date' },
];

type Compare = (a: ImageRecord, b: ImageRecord) => number;

const comparisons: Record<string, Compare> = {
  refCount: (a, b) => b.refCount - a.refCount,
  name: (a, b) => a.fileName.localeCompare(b.fileName),
  size: (a, b) => (b.size ?? 0) - (a.size ?? 0),
  date: (a, b) => (b.addedAt ?? '').localeCompare(a.addedAt ?? ''),
};

/**
 * The records whose file name or title contains the query (any case; the query is not trimmed), sorted
 * by the key; records that compare equal keep their index order. Any other key leaves the order.
 */
export function filterAndSortImages(list: ImageRecord[], query: string, key: string): ImageRecord[] {
  const q = query.toLowerCase();
  const shown = q
    ? list.filter((r) => r.fileName.toLowerCase().includes(q) || (r.title ?? '').toLowerCase().includes(q))
    : [...list];
  const compare = Object.hasOwn(comparisons, key) ? comparisons[key] : undefined;
  return compare ? shown.sort(compare) : shown;
}

/** "0 B", "512 B", "1.5 KB", "3.0 MB": one decimal above bytes, nothing larger than MB. */
export function formatSize(bytes: number | undefined | null): string {
  if (!bytes) return '0 B';
  if (bytes < 1024) return `${bytes} B`;
  if (bytes < 1024 * 1024) return `${(bytes / 1024).toFixed(1)} KB`;
  return `${(bytes / (1024 * 1024)).toFixed(1)} MB`;
}

/** The records of an index text; an absent or null list is empty. Throws when the text is not JSON. */
export function parseImagesIndex(text: string): ImageRecord[] {
  const images = (JSON.parse(text) as { images?: ImageRecord[] | null } | null)?.images;
  return Array.isArray(images) ? images : [];
}

/** The Markdown link that the gallery copies: the record's title between the brackets. */
export function imageLink(record: ImageRecord): string {
  return `![${record.title ?? ''}](${IMAGE_SERVER}${record.fileName})`;
}
