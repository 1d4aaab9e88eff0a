// Paths as the backend writes them. The backend joins with "/" here; the page splits and joins with the
// same separator so every rule about folder parts works unchanged.
export const SEP = '/';

export function joinPath(folder: string, name: string): string {
  return folder.endsWith(SEP) ? folder + name : folder + SEP + name;
}

/** The text after the last separator (the whole path when it has none). */
export function lastSegment(path: string): string {
  return path.slice(path.lastIndexOf(SEP) + 1);
}

/** The text before the last separator, when that is not the first character; else the fallback. */
export function parentOf(path: string, fallback: string): string {
  const at = path.lastIndexOf(SEP);
  return at > 0 ? path.slice(0, at) : fallback;
}

/** The part of a name from its last dot, dot included; "" when it has none. */
export function extensionOf(name: string): string {
  const at = name.lastIndexOf('.');
  return at < 0 ? '' : name.slice(at).toLowerCase();
}
