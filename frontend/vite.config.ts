import { defineConfig } from 'vitest/config';
import { svelte } from '@sveltejs/vite-plugin-svelte';
import { readFileSync } from 'node:fs';

// The page may reach the notes service of the build (its origin is written into the page's policy) and
// services on loopback, where tests and self-hosted runs start theirs on any port.
const notesOrigin = new URL(process.env.PENVARA_NOTES_URL || 'http://127.0.0.1:10752').origin;
const notesPolicy = {
  name: 'penvara-notes-policy',
  transformIndexHtml: (html: string) => html.replace('__NOTES_ORIGIN__', notesOrigin),
};

// The preview formats citations with the GB/T 7714 numeric style the export uses; the build takes it and
// its locales from Debian's citation-style-language packages.
const CSL_DIR = process.env.PENVARA_CSL_DIR || '/usr/share/citation-style-language';
const CITATION_STYLE = 'virtual:citation-style';
const citationStyle = {
  name: 'penvara-citation-style',
  resolveId: (id: string) => (id === CITATION_STYLE ? `\0${CITATION_STYLE}` : undefined),
  load(id: string) {
    if (id !== `\0${CITATION_STYLE}`) return undefined;
    const read = (path: string) => readFileSync(`${CSL_DIR}/${path}`, 'utf8');
    const style = read('styles/china-national-standard-gb-t-7714-2015-numeric.csl');
    const locales = Object.fromEntries(['zh-CN', 'en-US'].map((lang) => [lang, read(`locales/locales-${lang}.xml`)]));
    return `export const style = ${JSON.stringify(style)};\nexport const locales = ${JSON.stringify(locales)};\n`;
  },
};

// The page's test-only switches (see src/lib/shell/test_rects.ts) are built in only when the build asks
// for them with PENVARA_PAGE_TEST_SWITCHES=1, as test builds do; any other build drops their code.
const testSwitches = process.env.PENVARA_PAGE_TEST_SWITCHES === '1';

export default defineConfig({
  plugins: [svelte(), notesPolicy, citationStyle],
  base: './',
  define: { __PENVARA_TEST_SWITCHES__: JSON.stringify(testSwitches) },
  build: {
    // The build folder names its own output (PENVARA_PAGE_OUT), so build folders never share one.
    outDir: process.env.PENVARA_PAGE_OUT || 'dist',
    emptyOutDir: true,
    // The page is laid into the executable: no inline scripts (the page's policy forbids them) and no
    // source maps in the binary.
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
    sourcemap: false,
  },
  test: {
    include: ['src/**/*.test.ts'],
    environment: 'node',
  },
});
