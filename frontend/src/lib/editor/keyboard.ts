// The editor's window-wide shortcuts: Ctrl (or the system key) with a letter. The letter counts whatever
// its case, so Caps Lock changes nothing; Shift is not part of any of these, so with Shift nothing fires.

export type EditorShortcut = 'preview' | 'save' | 'close' | 'copy';

const shortcuts: Record<string, EditorShortcut> = { p: 'preview', s: 'save', w: 'close', c: 'copy' };

export function editorShortcut(event: {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  shiftKey: boolean;
  altKey: boolean;
}): EditorShortcut | null {
  if ((!event.ctrlKey && !event.metaKey) || event.shiftKey || event.altKey) return null;
  return event.key.length === 1 ? (shortcuts[event.key.toLowerCase()] ?? null) : null;
}
