// What the gallery does: reading the images index, rescanning, deleting one image, cleaning up and copying
// a link. Each returns what the view's list becomes and reports to the user itself.
import { DeleteImage, DeleteUnreferencedImages, ReadImagesIndex, ScanAllImageRefs } from '../bindings/filemanager';
import { ask } from '../dialogs/ask';
import { toastFailure, toastSuccess, toastWarning } from '../stores/toasts';
import { imageLink, parseImagesIndex, type ImageRecord } from './images';

/** The index's records; any failure gives an empty list without a word. */
export async function loadImages(): Promise<ImageRecord[]> {
  try {
    return parseImagesIndex(await ReadImagesIndex());
  } catch {
    return [];
  }
}

/** Recounts every reference in the workspace; the new list, or the old one when the scan failed. */
export async function rescanImages(list: ImageRecord[]): Promise<ImageRecord[]> {
  try {
    const images = parseImagesIndex(await ScanAllImageRefs());
    toastSuccess(`已扫描完成，共 ${images.length} 张图片`);
    return images;
  } catch (error) {
    toastFailure(error, '扫描失败');
    return list;
  }
}

/** Deletes one image after asking; the list without its records, or the list unchanged. */
export async function deleteOneImage(list: ImageRecord[], fileName: string): Promise<ImageRecord[]> {
  if (!(await ask.confirm(`确定删除图片 ${fileName}？`))) return list;
  try {
    await DeleteImage(fileName);
  } catch (error) {
    toastFailure(error, '删除失败');
    return list;
  }
  toastSuccess('图片已删除');
  return list.filter((r) => r.fileName !== fileName);
}

/** Deletes every image whose stored count is zero, after asking; true when the index should be read again. */
export async function cleanUpImages(): Promise<boolean> {
  if (!(await ask.confirm('确定删除所有未引用的图片？此操作不可撤销。'))) return false;
  try {
    const deleted = await DeleteUnreferencedImages();
    if (deleted > 0) {
      toastSuccess(`已删除 ${deleted} 张未引用图片`);
      return true;
    }
    toastWarning('没有未引用的图片');
  } catch (error) {
    toastFailure(error, '清理失败');
  }
  return false;
}

/** Puts the image's Markdown link on the clipboard as plain text. */
export async function copyImageLink(record: ImageRecord): Promise<void> {
  try {
    await navigator.clipboard.writeText(imageLink(record));
    toastSuccess('已复制 Markdown 引用');
  } catch {
    toastWarning('复制失败');
  }
}
