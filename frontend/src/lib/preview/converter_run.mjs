// The fixture paper and the real converter with our cross-reference filter, for the preview's agreement test
// (plain Node, kept out of the page's type check).
import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
export const PAPER_DIR = resolve(here, '../../../../tests/fixtures/paper');
export const FILTER = process.env.PENVARA_CROSSREF_FILTER ?? resolve(here, '../../../../build/pandoc-crossref');
const CSL = `${process.env.PENVARA_CSL_DIR ?? '/usr/share/citation-style-language'}/styles/china-national-standard-gb-t-7714-2015-numeric.csl`;

export const filterBuilt = () => existsSync(FILTER);
export const readPaper = () => readFileSync(resolve(PAPER_DIR, 'paper.md'), 'utf8');

/** The paper as the HTML export's converter writes it. */
export function convertPaper() {
  return execFileSync(
    'pandoc',
    ['paper.md', '--filter', FILTER, '--citeproc', '--csl', CSL, '-t', 'html', '--wrap=none'],
    {
      cwd: PAPER_DIR,
      encoding: 'utf8',
      stdio: ['ignore', 'pipe', 'ignore'],
    },
  );
}
