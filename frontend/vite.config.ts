import { defineConfig } from 'vitest/config';
import { svelte } from '@sveltejs/vite-plugin-svelte';

// The page may reach the notes service of the build (its origin is written into the page's policy) and
// services on loopback, where tests and self-hosted runs start theirs on any port.
const notesOrigin = new URL(process.env.PENVARA_NOTES_URL || 'http://127.0.0.1:10752').origin;
const notesPolicy = {
  name: 'penvara-notes-policy',
  transformIndexHtml: (html: string) => html.replace('__NOTES_ORIGIN__', notesOrigin),
};

export default defineConfig({
  plugins: [svelte(), notesPolicy],
  base: './',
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
