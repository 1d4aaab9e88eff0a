// Addresses of images as the page loads them. Document text always keeps what it says (file: addresses
// of relative images, IMAGE_SERVER links to the image server); the page loads them through the
// local-file route of its own origin instead, which both front doors serve. A page of the program's
// origin cannot load file: addresses, a browser on another machine (through a forwarded port) does not
// reach this machine's image server, and the window then needs nothing from the image server's port.
import { IMAGE_SERVER } from '../bindings/images';
import { SEP, joinPath } from '../paths';
import { workspacePath } from '../stores/app_state';

export const LOCAL_FILE_ROUTE = '/api/local-file';

export const IMAGE_SERVER_PORT = new URL(IMAGE_SERVER).port;

/** An address of the image server, by the name document text writes or by its loopback number. */
export function isImageServerUrl(url: URL): boolean {
  return (
    url.protocol === 'http:' && ['localhost', '127.0.0.1'].includes(url.hostname) && url.port === IMAGE_SERVER_PORT
  );
}

let sessionKey = '';

/** Browser mode's image key, which every address of the route carries from now on. */
export function setLocalFileKey(key: string): void {
  sessionKey = key;
}

/** The local-file route's address of a file, by its absolute path. */
export function localFileUrl(path: string): string {
  const key = sessionKey ? `&key=${encodeURIComponent(sessionKey)}` : '';
  return `${LOCAL_FILE_ROUTE}?path=${encodeURIComponent(path)}${key}`;
}

/** The path of an address's path part: decoded, and with "." and ".." taken away as a file server would. */
function cleanPath(encoded: string): string | null {
  let decoded: string;
  try {
    decoded = decodeURIComponent(encoded);
  } catch {
    return null;
  }
  if (decoded.includes('\\')) return null;
  const parts: string[] = [];
  for (const part of decoded.split('/')) {
    if (part === '..') parts.pop();
    else if (part && part !== '.') parts.push(part);
  }
  return SEP + parts.join(SEP);
}

/**
 * What the page loads for an image address: a file: address maps to the local-file route for its
 * absolute path; an image-server address to the route for the workspace's "imgs" folder; anything else
 * (and an address that cannot be read) is loaded as written.
 */
export function pageImageUrl(address: string, workspace: string = workspacePath.get()): string {
  let url: URL;
  try {
    url = new URL(address);
  } catch {
    return address;
  }
  if (url.protocol === 'file:' && !url.host) {
    const path = cleanPath(url.pathname);
    return path && path !== SEP ? localFileUrl(path) : address;
  }
  if (isImageServerUrl(url) && workspace) {
    const name = cleanPath(url.pathname);
    return name && name !== SEP ? localFileUrl(joinPath(joinPath(workspace, 'imgs'), name.slice(1))) : address;
  }
  return address;
}
