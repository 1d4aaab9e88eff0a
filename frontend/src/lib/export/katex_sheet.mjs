// KaTeX's style sheet as shipped, read from disk for the tests (run from frontend/): their runner hands
// style sheets over empty.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';

export const katexSheet = () => readFileSync(join(process.cwd(), 'node_modules/katex/dist/katex.min.css'), 'utf8');
