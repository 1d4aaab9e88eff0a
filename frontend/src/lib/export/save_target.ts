// Where an export is saved: the save dialog starts in the document's folder (a cloud note's: the
// workspace) and proposes the document's name with the format's extension, the first free one.
import type { FileDialogPreset, FileFilter } from '../bridge/records';
import { joinPath, lastSegment, parentOf } from '../paths';
import { firstFreePath } from './free_path';

export interface ExportFormat {
  /** Added to a chosen name that ends in none of the filter's extensions. */
  extension: string;
  filter: FileFilter;
}

export const DOCX: ExportFormat = { extension: '.docx', filter: { name: 'Docx 文档', patterns: ['*.docx'] } };
export const HTML: ExportFormat = { extension: '.html', filter: { name: 'HTML 网页', patterns: ['*.html', '*.htm'] } };

export interface SavePlaces {
  workspace: () => Promise<string>;
  exists: (path: string) => Promise<boolean>;
}

/** documentPath: "" for a document without a folder. With no workspace either, the backend picks home. */
export async function savePreset(
  documentPath: string,
  name: string,
  format: ExportFormat,
  places: SavePlaces,
): Promise<FileDialogPreset> {
  const folder = documentPath ? parentOf(documentPath, '/') : await places.workspace();
  const fileName = `${name || 'export'}${format.extension}`;
  const free = folder ? lastSegment(await firstFreePath(joinPath(folder, fileName), places.exists)) : fileName;
  return { folder, name: free, filters: [format.filter] };
}

/** The path as chosen when it ends in one of the format's extensions (any letter case), else with one added. */
export function withExtension(path: string, format: ExportFormat): string {
  const lower = path.toLowerCase();
  const kept = format.filter.patterns.some((p) => lower.endsWith(p.slice(1)));
  return kept ? path : `${path}${format.extension}`;
}
