// Tables and images from the clipboard, and the editor's paste rule: tab-separated lines become a table
// (spreadsheet cells also carry a picture, so this comes first), then images are stored and linked,
// anything else is an ordinary paste.
import { SaveImageFromBase64 } from '../bindings/filemanager';
import { toastFailure, toastSuccess, toastWarning } from '../stores/toasts';
import { imageServerLink, storedImageExtension } from './tab_kind';
import { isTableText, TABLE_TEMPLATE, tsvToTable } from './text_commands';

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
    host.insertAtCursor(tsvToTable(text));
    toastSuccess('表格已插入');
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

// The web view delivers a paste from another application with no items at all: the clipboard is read
// directly then, with the same rules.
async function pasteFromClipboard(host: EditorHost): Promise<void> {
  let image: File | null;
  let text = '';
  try {
    image = await clipboardImage();
    if (!image) text = await navigator.clipboard.readText();
  } catch (error) {
    toastFailure(error, '图片上传失败');
    return;
  }
  if (image) await insertClipboardImage(host, image);
  else if (isTableText(text)) await insertTable(host);
  else if (text) host.replaceSelection(text);
}

/** The paste rule; true when the paste was taken over (its default is then suppressed). */
export function handlePaste(event: ClipboardEvent, host: EditorHost): boolean {
  const data = event.clipboardData;
  if (!data) return false;
  if (isTableText(data.getData('text/plain'))) {
    event.preventDefault();
    void insertTable(host);
    return true;
  }
  const image = [...data.items].find((item) => item.kind === 'file' && item.type.startsWith('image/'))?.getAsFile();
  if (image) {
    event.preventDefault();
    void insertClipboardImage(host, image);
    return true;
  }
  if (data.items.length === 0) {
    event.preventDefault();
    void pasteFromClipboard(host);
    return true;
  }
  return false;
}
