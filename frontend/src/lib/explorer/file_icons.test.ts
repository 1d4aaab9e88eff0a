import { describe, expect, it } from 'vitest';
import { fileIconFor, folderIconFor, imageExtensions, isTextExtension } from './file_icons';

describe('file icons', () => {
  it.each([
    ['.md', 'a.md', '📝', '#519aba'],
    ['', 'Dockerfile', '🐳', '#0db7ed'],
    ['.gitignore', '.gitignore', '🔧', '#F05032'],
    ['.png', 'x.png', '🖼', '#a074c4'],
    ['.webp', 'x.webp', '📄', '#cccccc'],
    ['.svelte', 'App.svelte', '🔥', '#ff3e00'],
    ['', 'README', '📄', '#cccccc'],
  ])('%s %s', (extension, name, icon, color) => {
    expect(fileIconFor(extension, name)).toEqual({ icon, color });
  });

  it('knows folders by their lower-cased name', () => {
    expect(folderIconFor('Tests')).toBe('🧪');
    expect(folderIconFor('.git')).toBe('🔧');
    expect(folderIconFor('notes')).toBe('📁');
  });

  it('opens files without extension as text and keeps images apart', () => {
    expect(isTextExtension('')).toBe(true);
    expect(isTextExtension('.pdf')).toBe(false);
    expect(imageExtensions.has('.ico')).toBe(true);
  });
});
