// An export never replaces a file without asking. The save dialog proposes the first free name among
// "name.ext", "name (1).ext", …; a name the dialog never showed (its extension added afterwards) is
// claimed by creating it, which fails when the name is taken, so two exports cannot pick the same one.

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

/** The first numbered path that `isFree` accepts. */
async function firstNumbered(path: string, isFree: (candidate: string) => Promise<boolean>): Promise<string> {
  for (let n = 0; n < MAX_TRIES; n++) {
    const candidate = numberedPath(path, n);
    if (await isFree(candidate)) return candidate;
  }
  throw new Error(`no free name for ${path}`);
}

/** The first numbered path that does not exist yet. */
export function firstFreePath(path: string, exists: (path: string) => Promise<boolean>): Promise<string> {
  return firstNumbered(path, async (candidate) => !(await exists(candidate)));
}

/** Creates the first free numbered path with `create` (which fails on a taken name) and returns it. */
export function claimFreePath(path: string, create: (path: string) => Promise<void>): Promise<string> {
  return firstNumbered(path, async (candidate) => {
    try {
      await create(candidate);
      return true;
    } catch (error) {
      if (TAKEN.test(String(error))) return false;
      throw error;
    }
  });
}
