// What the editor shows for a tab, and how an image file becomes a data address.
import { IMAGE_SERVER, IMAGE_TYPES } from '../bindings/images';
import { imageExtensions } from '../explorer/file_icons';

export type TabKind = 'markdown' | 'image' | 'text';

export function tabKind(extension: string): TabKind {
  if (extension === '.md' || extension === '.markdown') return 'markdown';
  return imageExtensions.has(extension) ? 'image' : 'text';
}

export function imageDataUrl(extension: string, base64: string): string {
  return `data:${IMAGE_TYPES[extension] ?? 'image/png'};base64,${base64}`;
}

/** The extension a pasted image is stored under: the subtype of "image/x", "jpeg" written "jpg". */
export function storedImageExtension(type: string): string {
  const parts = type.split('/');
  return parts.length === 2 ? parts[1].replace('jpeg', 'jpg') : 'png';
}

/** The link the text gets for a stored image: served by the local image server. */
export function imageServerLink(name: string): string {
  return `![](${IMAGE_SERVER}${name})`;
}
