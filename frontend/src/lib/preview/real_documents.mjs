// Markdown other tools wrote, for the sanitiser's test (plain Node, kept out of the page's type check):
// READMEs that packages the build installs put under /usr/share/doc, and what pandoc writes.
import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import { gunzipSync } from 'node:zlib';

const DOC_DIR = '/usr/share/doc';

/** Whether the system keeps the package document at `path` (a system may leave documents out). */
export const installedDoc = (path) => existsSync(`${DOC_DIR}/${path}`);

/** A package document's text, unpacked when it is compressed. */
export function readInstalledDoc(path) {
  const bytes = readFileSync(`${DOC_DIR}/${path}`);
  return (path.endsWith('.gz') ? gunzipSync(bytes) : bytes).toString('utf8');
}

/** Markdown as pandoc writes it in its plain flavour: raw HTML for tables and figures, MathML for formulas. */
export function throughPandoc(markdown) {
  return execFileSync('pandoc', ['-f', 'markdown', '-t', 'markdown_strict', '--mathml'], {
    input: markdown,
    encoding: 'utf8',
    stdio: ['pipe', 'pipe', 'ignore'],
  });
}
