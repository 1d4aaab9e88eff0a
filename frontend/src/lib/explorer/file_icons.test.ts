import { describe, expect, it } from 'vitest';
import { fileIconFor, imageExtensions, isTextExtension } from './file_icons';

describe('file icons', () => {
  it.each([
    ['.md', 'a.md', 'text', '#519aba'],
    ['', 'Dockerfile', 'gear', '#0db7ed'],
    ['.gitignore', '.gitignore', 'gear', '#F05032'],
    ['.png', 'x.png', 'image', '#a074c4'],
    ['.webp', 'x.webp', 'file', '#cccccc'],
    ['.svelte', 'App.svelte', 'code', '#ff3e00'],
    ['', 'README', 'file', '#cccccc'],
  ])('%s %s', (extension, name, icon, color) => {
    expect(fileIconFor(extension, name)).toEqual({ icon, color });
  });

  it('opens files without extension as text and keeps images apart', () => {
    expect(isTextExtension('')).toBe(true);
    expect(isTextExtension('.pdf')).toBe(false);
    expect(imageExtensions.has('.ico')).toBe(true);
  });
});
