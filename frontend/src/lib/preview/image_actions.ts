// Copying an image to the clipboard as PNG, whatever its own format: fetched, drawn on a canvas of its
// natural size and encoded again.
import { pageImageUrl } from '../images/addresses';
import { toastFailure, toastSuccess } from '../stores/toasts';

function loadImage(blob: Blob): Promise<HTMLImageElement> {
  const url = URL.createObjectURL(blob);
  return new Promise<HTMLImageElement>((resolve, reject) => {
    const image = new Image();
    image.onload = () => resolve(image);
    image.onerror = () => reject(new Error('image could not be decoded'));
    image.src = url;
  }).finally(() => URL.revokeObjectURL(url));
}

async function pngOf(address: string): Promise<Blob> {
  const response = await fetch(pageImageUrl(address));
  if (!response.ok) throw new Error(`HTTP ${response.status}`);
  const image = await loadImage(await response.blob());
  const canvas = document.createElement('canvas');
  canvas.width = image.naturalWidth;
  canvas.height = image.naturalHeight;
  canvas.getContext('2d')?.drawImage(image, 0, 0);
  const png = await new Promise<Blob | null>((resolve) => canvas.toBlob(resolve, 'image/png'));
  if (!png) throw new Error('Canvas toBlob failed');
  return png;
}

export async function copyImageToClipboard(address: string): Promise<void> {
  try {
    const png = await pngOf(address);
    await navigator.clipboard.write([new ClipboardItem({ 'image/png': png })]);
    toastSuccess('图片已复制到剪贴板');
  } catch (error) {
    toastFailure(error, '复制图片失败');
  }
}
