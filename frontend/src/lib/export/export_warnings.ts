// What the last export could not resolve, in plain words, for the list the user opens from its notice.
import { store } from '../stores/store';

export interface ExportWarnings {
  /** What was exported: "Docx" or "HTML". */
  kind: string;
  path: string;
  warnings: string[];
}

export const exportWarnings = store<ExportWarnings | null>(null);

/** The success notice: the flow's text, then the count of warnings when there were any. */
export function successNotice(text: string, warnings: string[]): string {
  return warnings.length ? `${text}（${warnings.length} 条警告）` : text;
}
