// Every image of an exported page inside it as a data: address, so the file shows the same offline and
// after the program has closed. Images are read from disk: relative ones from the document's folder,
// the image server's ones from the workspace's imgs folder, file: and absolute paths as they are. Only
// files that are images by name and by content go in (the backend judges), so a shared document cannot
// carry the user's other files out in its export. An image from elsewhere on the network is not
// fetched: it is left out and named in the warnings.
import { BridgeError } from '../bridge/transport';
import { IMAGE_SERVER_PORT, isImageServerUrl } from '../images/addresses';
import { joinPath, parentOf, SEP } from '../paths';

export interface ImagePlaces {
  /** The document's absolute path; "" for one without a folder. */
  documentPath: string;
  /** The folder the image server serves. */
  imagesDir: string;
  /** An image file as a data: address; fails with NOT_AN_IMAGE for a file that is no image. */
  readImage: (path: string) => Promise<string>;
}

/** An absolute path from an address's path part: decoded, "." and ".." resolved; null when unreadable. */
function cleanPath(encoded: string): string | null {
  let decoded: string;
  try {
    decoded = decodeURIComponent(encoded);
  } catch {
    return null;
  }
  const parts: string[] = [];
  for (const part of decoded.split('/')) {
    if (part === '..') parts.pop();
    else if (part && part !== '.') parts.push(part);
  }
  return parts.length ? SEP + parts.join(SEP) : null;
}

/** The file an image address stands for, or null when it is not a file of this machine. */
export function imageFile(source: string, places: Omit<ImagePlaces, 'readImage'>): string | null {
  const scheme = /^([a-z][a-z0-9+.-]*):/i.exec(source)?.[1]?.toLowerCase();
  if (!scheme) {
    const path = source.split(/[?#]/)[0];
    if (path.startsWith(SEP)) return cleanPath(path);
    return places.documentPath ? cleanPath(joinPath(parentOf(places.documentPath, SEP), path)) : null;
  }
  let url: URL;
  try {
    url = new URL(source);
  } catch {
    return null;
  }
  if (scheme === 'file' && !url.host) return cleanPath(url.pathname);
  // The image server serves the names in its folder, nothing below it.
  const name = /^\/([^/]+)$/.exec(url.pathname)?.[1];
  if (isImageServerUrl(url) && places.imagesDir && name) {
    const decoded = cleanPath(name);
    return decoded && decoded.lastIndexOf(SEP) === 0 ? joinPath(places.imagesDir, decoded.slice(1)) : null;
  }
  return null;
}

/** The backend's error text for a file that is no image by its name or its first bytes. */
export const NOT_AN_IMAGE = 'not an image';

function refusedAsNoImage(error: unknown): boolean {
  return error instanceof BridgeError && error.message.startsWith(NOT_AN_IMAGE);
}

/**
 * Puts every image of the root inline; returns the warnings for those it could not, in plain words. An
 * image it cannot put inline loses its address (its alternative text stays), so nothing is loaded.
 */
export async function embedImages(root: Element, places: ImagePlaces): Promise<string[]> {
  const cache = new Map<string, Promise<string>>();
  const outcomes = await Promise.all(
    [...root.querySelectorAll('img')].map(async (img) => {
      img.removeAttribute('srcset');
      const source = img.getAttribute('src') ?? '';
      if (/^data:/i.test(source)) return '';
      const file = imageFile(source, places);
      try {
        if (!file) throw new Error('not a file of this machine');
        if (!cache.has(file)) cache.set(file, places.readImage(file));
        img.setAttribute('src', await cache.get(file)!);
        return '';
      } catch (error) {
        img.removeAttribute('src');
        if (!file) return `图片未嵌入：${source}`;
        return refusedAsNoImage(error) ? `未嵌入：${source} 不是图片` : `无法读取图片：${source}`;
      }
    }),
  );
  return outcomes.filter((warning) => warning !== '');
}

const PASTED_IMAGE_LINK = new RegExp(
  String.raw`\]\(\s*http://(?:localhost|127\.0\.0\.1):${IMAGE_SERVER_PORT}/([\w.-]+)(?=[\s)])`,
  'g',
);

/**
 * The image server's links of a Markdown text as paths into its folder, for a converter that would
 * otherwise fetch them over the network (and lose them when the server is not there).
 */
export function pastedImagesAsPaths(text: string, imagesDir: string): string {
  if (!imagesDir || /[<>]/.test(imagesDir)) return text;
  return text.replace(PASTED_IMAGE_LINK, (_whole, name: string) => `](<${joinPath(imagesDir, name)}>`);
}
