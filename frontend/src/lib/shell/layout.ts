// Small rules of the shell's layout.
import type { SidebarView } from '../stores/app_state';
import { sidebarView, uiSettings } from '../stores/app_state';
import { lineBreaks } from '../line_breaks';

export const ACTIVITY_BAR_WIDTH = 48;
export const MIN_SIDEBAR_WIDTH = 150;
export const MAX_SIDEBAR_WIDTH = 600;

/** A second click on the selected item hides or shows the sidebar; another item shows its view. */
export function selectActivity(id: SidebarView): void {
  if (sidebarView.get() === id) {
    uiSettings.update((s) => ({ ...s, showSidebar: !s.showSidebar }));
  } else {
    sidebarView.set(id);
    uiSettings.update((s) => ({ ...s, showSidebar: true }));
  }
}

/** The sidebar width for a pointer position while resizing; outside the limits the width stays. */
export function resizeSidebarTo(pointerX: number): void {
  const width = pointerX - ACTIVITY_BAR_WIDTH;
  if (width < MIN_SIDEBAR_WIDTH || width > MAX_SIDEBAR_WIDTH) return;
  uiSettings.update((s) => ({ ...s, sidebarWidth: width }));
}

export interface ContentStats {
  lines: number;
  characters: number;
  typeLabel: string;
}

/**
 * The status bar's counts: lines are line breaks plus one, characters are UTF-16 code units. This runs
 * on every report of a large text.
 */
export function contentStats(content: string, extension: string): ContentStats {
  return {
    lines: lineBreaks(content) + 1,
    characters: content.length,
    typeLabel: extension ? extension.replace(/^\./, '').toUpperCase() : '纯文本',
  };
}

/** The 1-based line of a position in the text; the first line when the position is unknown. */
export function lineAt(content: string, position: number | undefined): number {
  if (!position || position < 0) return 1;
  let line = 1;
  for (let i = content.indexOf('\n'); i >= 0 && i < position; i = content.indexOf('\n', i + 1)) line++;
  return line;
}
