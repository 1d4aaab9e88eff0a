import { expect, test } from 'vitest';
import { imageDataUrl, imageServerLink, storedImageExtension, tabKind } from './tab_kind';

test.each([
  ['.md', 'markdown'],
  ['.markdown', 'markdown'],
  ['.png', 'image'],
  ['.ico', 'image'],
  ['.txt', 'text'],
  ['', 'text'],
])('tabKind(%j)', (extension, kind) => expect(tabKind(extension)).toBe(kind));

test.each([
  ['image/png', 'png'],
  ['image/jpeg', 'jpg'],
  ['image/webp', 'webp'],
  ['', 'png'],
  ['image/png/extra', 'png'],
])('storedImageExtension(%j)', (type, extension) => expect(storedImageExtension(type)).toBe(extension));

test('data addresses by extension, PNG when unknown', () => {
  expect(imageDataUrl('.svg', 'AA==')).toBe('data:image/svg+xml;base64,AA==');
  expect(imageDataUrl('.jpeg', 'AA==')).toBe('data:image/jpeg;base64,AA==');
  expect(imageDataUrl('.tiff', 'AA==')).toBe('data:image/png;base64,AA==');
});

test('stored images are linked through the local image server', () => {
  expect(imageServerLink('ab12.png')).toBe('![](http://localhost:10751/ab12.png)');
});
