// Tables and images from the clipboard, and the editor's paste rule (pasteAction).
import { SaveImageFromBase64 } from '../bindings/filemanager';
import { toastFailure, toastSuccess, toastWarning } from '../stores/toasts';
import { imageServerLink, storedImageExtension } from './tab_kind';
import { EditorView } from '@codemirror/view';
import { insideCode } from '../markdown/code';
import { isCellGrid, isTableText, TABLE_TEMPLATE, tsvToTable } from './text_commands';

export interface EditorHost {
  insertAtCursor(text: string): void;
  replaceSelection(text: string): void;
  setEditorBusy(busy: boolean): void;
}

export async function insertTable(host: EditorHost): Promise<void> {
  let text = '';
  try {
    text = await navigator.clipboard.readText();
  } catch {
    // Unreadable clipboard: the template below.
  }
  if (isTableText(text)) {
    pasteTable(host, text);
  } else {
    host.insertAtCursor(TABLE_TEMPLATE);
  }
}

/** The first image on the clipboard as a file, or null. */
async function clipboardImage(): Promise<File | null> {
  for (const item of await navigator.clipboard.read()) {
    const type = item.types.find((t) => t.startsWith('image/'));
    if (type) return new File([await item.getType(type)], `img_${Date.now()}.png`, { type });
  }
  return null;
}

export function readAsDataUrl(file: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result));
    reader.onerror = () => reject(reader.error ?? new Error('read failed'));
    reader.readAsDataURL(file);
  });
}

async function storeAndLink(host: EditorHost, file: File): Promise<void> {
  const dataUrl = await readAsDataUrl(file);
  const name = await SaveImageFromBase64(dataUrl.slice(dataUrl.indexOf(',') + 1), storedImageExtension(file.type));
  if (!name) {
    toastWarning('图片保存失败');
    return;
  }
  host.insertAtCursor(imageServerLink(name));
  toastSuccess('图片已保存');
}

/** Stores the given image, or the clipboard's first image, and links it at the cursor. */
export async function insertClipboardImage(host: EditorHost, file?: File | null): Promise<void> {
  try {
    if (!file) {
      try {
        file = await clipboardImage();
      } catch (error) {
        toastFailure(error, '图片上传失败');
        return;
      }
      if (!file) {
        toastWarning('剪贴板中未发现图片');
        return;
      }
    }
    host.setEditorBusy(true);
    await storeAndLink(host, file);
  } catch (error) {
    toastFailure(error, '图片处理失败');
  } finally {
    host.setEditorBusy(false);
  }
}

// Ctrl+Shift+V asks for plain text. The key arrives just before the paste it causes; any other key
// withdraws the request.
let plainPasteAsked = false;

export function notePasteKey(event: KeyboardEvent): void {
  plainPasteAsked =
    (event.ctrlKey || event.metaKey) && event.shiftKey && !event.altKey && event.key.toLowerCase() === 'v';
}

function takePlainPasteRequest(): boolean {
  const asked = plainPasteAsked;
  plainPasteAsked = false;
  return asked;
}

export type PasteAction = 'text' | 'table' | 'image' | 'default';

/**
 * What a paste does. Plain text when asked for, and in code whenever there is text: code stays code.
 * Elsewhere a grid of cells becomes a table (before the picture a spreadsheet also puts on the
 * clipboard), then an image is stored and linked, else the editor's ordinary paste.
 */
export function pasteAction(paste: { text: string; hasImage: boolean; plain: boolean; inCode: boolean }): PasteAction {
  if (paste.plain || (paste.inCode && paste.text !== '')) return 'text';
  if (isCellGrid(paste.text)) return 'table';
  return paste.hasImage ? 'image' : 'default';
}

function pasteTable(host: EditorHost, text: string): void {
  host.insertAtCursor(tsvToTable(text));
  toastSuccess('表格已插入');
}

function cursorInCode(event: ClipboardEvent): boolean {
  const editor = event.target instanceof Element ? event.target.closest<HTMLElement>('.cm-editor') : null;
  const view = editor ? EditorView.findFromDOM(editor) : null;
  return view !== null && insideCode(view.state, view.state.selection.main.from);
}

async function readClipboardText(): Promise<string> {
  try {
    return await navigator.clipboard.readText();
  } catch {
    return ''; // An image alone may not read as text.
  }
}

// The web view delivers a paste from another application with no items at all: the clipboard is read
// directly then, with the same rules.
async function pasteFromClipboard(host: EditorHost, plain: boolean, inCode: boolean): Promise<void> {
  const text = await readClipboardText();
  const action = pasteAction({ text, hasImage: false, plain, inCode });
  if (action === 'table') return pasteTable(host, text);
  if (action === 'default') {
    let image: File | null;
    try {
      image = await clipboardImage();
    } catch (error) {
      toastFailure(error, '图片上传失败');
      return;
    }
    if (image) return insertClipboardImage(host, image);
  }
  if (text) host.replaceSelection(text);
}

/** The paste rule; true when the paste was taken over (its default is then suppressed). */
export function handlePaste(event: ClipboardEvent, host: EditorHost): boolean {
  const data = event.clipboardData;
  if (!data) return false;
  const plain = takePlainPasteRequest();
  const inCode = cursorInCode(event);
  if (data.items.length === 0) {
    event.preventDefault();
    void pasteFromClipboard(host, plain, inCode);
    return true;
  }
  const text = data.getData('text/plain');
  const image = [...data.items].find((item) => item.kind === 'file' && item.type.startsWith('image/'))?.getAsFile();
  const action = pasteAction({ text, hasImage: Boolean(image), plain, inCode });
  if (action === 'default') return false;
  event.preventDefault();
  if (action === 'text') {
    if (text) host.replaceSelection(text); // Plain text of an image alone is nothing.
  } else if (action === 'table') pasteTable(host, text);
  else void insertClipboardImage(host, image);
  return true;
}
