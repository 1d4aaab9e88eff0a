// The editor's window-wide keys: what each does is the shown editor's; a handled key's default is
// suppressed. Ctrl+C is handled only when there is an image to copy, else the normal copy happens.
import { notePasteKey } from './clipboard_flows';
import { editorShortcut } from './keyboard';

export interface ShortcutTarget {
  togglePreview(): void;
  save(): void;
  close(): void;
  /** True when an image was copied. */
  copyImage(): boolean;
}

export function handleEditorKey(event: KeyboardEvent, target: ShortcutTarget): void {
  notePasteKey(event);
  const shortcut = editorShortcut(event);
  if (!shortcut) return;
  if (shortcut === 'copy') {
    if (target.copyImage()) event.preventDefault();
    return;
  }
  event.preventDefault();
  if (shortcut === 'preview') target.togglePreview();
  else if (shortcut === 'save') target.save();
  else target.close();
}
