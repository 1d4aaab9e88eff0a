// The editor's window-wide shortcuts: Ctrl (or the system key) with a lower-case letter. With Shift or
// Caps Lock the letter arrives in upper case and nothing fires.

export type EditorShortcut = 'preview' | 'save' | 'close' | 'copy';

const shortcuts: Record<string, EditorShortcut> = { p: 'preview', s: 'save', w: 'close', c: 'copy' };

export function editorShortcut(event: { key: string; ctrlKey: boolean; metaKey: boolean }): EditorShortcut | null {
  if (!event.ctrlKey && !event.metaKey) return null;
  return shortcuts[event.key] ?? null;
}
