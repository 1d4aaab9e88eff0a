// An export never replaces a file: it claims the first free name among "name.ext", "name (1).ext", …
// by creating it, which fails when the name is taken, so two exports cannot pick the same one.

const MAX_TRIES = 1000;
const TAKEN = /already exists/;

/** "dir/name (n).ext" for n > 0; the path itself for 0. The extension is the last dot's part of the name. */
export function numberedPath(path: string, n: number): string {
  if (n === 0) return path;
  const slash = path.lastIndexOf('/');
  const dot = path.lastIndexOf('.');
  const at = dot > slash + 1 ? dot : path.length;
  return `${path.slice(0, at)} (${n})${path.slice(at)}`;
}

/** Creates the first free numbered path with `create` (which fails on a taken name) and returns it. */
export async function claimFreePath(path: string, create: (path: string) => Promise<void>): Promise<string> {
  for (let n = 0; n < MAX_TRIES; n++) {
    const candidate = numberedPath(path, n);
    try {
      await create(candidate);
      return candidate;
    } catch (error) {
      if (!TAKEN.test(String(error))) throw error;
    }
  }
  throw new Error(`no free name for ${path}`);
}
