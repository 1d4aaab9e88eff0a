// Leaving the page (closing the browser tab or the window) while text is unsaved asks first. In a browser
// the page can only ask for the browser's own question; the window asks the page before it closes.
import { openTabs } from '../stores/app_state';
import { hasUnreportedEdits } from './text_editor';

declare global {
  interface Window {
    __penvaraHasUnsaved?: () => boolean;
  }
}

export function hasUnsavedChanges(): boolean {
  return hasUnreportedEdits() || openTabs.get().some((t) => t.modified);
}

export function guardLeaving(): void {
  window.__penvaraHasUnsaved = hasUnsavedChanges;
  window.addEventListener('beforeunload', (event) => {
    if (!hasUnsavedChanges()) return;
    event.preventDefault();
    event.returnValue = '';
  });
}
