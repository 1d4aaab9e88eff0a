import { describe, expect, test } from 'vitest';
import { filterAndSortImages, formatSize, imageLink, parseImagesIndex, type ImageRecord } from './images';

const rec = (fileName: string, extra: Partial<ImageRecord> = {}): ImageRecord => ({ fileName, refCount: 0, ...extra });

describe('filterAndSortImages', () => {
  const list = [
    rec('b.png', { refCount: 1, size: 10, addedAt: '2024-01-02T00:00:00Z' }),
    rec('a.png', { refCount: 3, size: 30, title: 'Figure 1' }),
    rec('c.png', { refCount: 1, size: 30, addedAt: '2024-03-01T00:00:00Z' }),
    rec('d.jpg', { refCount: 3, size: 5, addedAt: '2024-01-02T00:00:00Z' }),
  ];
  const names = (shown: ImageRecord[]) => shown.map((r) => r.fileName);

  test.each([
    ['refCount', ['a.png', 'd.jpg', 'b.png', 'c.png']],
    ['name', ['a.png', 'b.png', 'c.png', 'd.jpg']],
    ['size', ['a.png', 'c.png', 'b.png', 'd.jpg']],
    ['date', ['c.png', 'b.png', 'd.jpg', 'a.png']],
    ['bogus', ['b.png', 'a.png', 'c.png', 'd.jpg']],
    ['constructor', ['b.png', 'a.png', 'c.png', 'd.jpg']],
  ])('by %s, equal records in index order', (key, expected) => {
    expect(names(filterAndSortImages(list, '', key))).toEqual(expected);
  });

  test('the query matches name or title in any case, untrimmed, and leaves the list alone', () => {
    const before = [...list];
    expect(names(filterAndSortImages(list, 'FIG', 'refCount'))).toEqual(['a.png']);
    expect(names(filterAndSortImages(list, 'JPG', 'name'))).toEqual(['d.jpg']);
    expect(names(filterAndSortImages(list, ' b', 'name'))).toEqual([]);
    expect(filterAndSortImages([rec('x.png')], 'x', 'refCount')).toHaveLength(1);
    expect(list).toEqual(before);
  });
});

test.each([
  [0, '0 B'],
  [undefined, '0 B'],
  [512, '512 B'],
  [1023, '1023 B'],
  [1536, '1.5 KB'],
  [3 * 1024 * 1024, '3.0 MB'],
  [5 * 1024 * 1024 * 1024, '5120.0 MB'],
])('formatSize(%s) is %s', (bytes, text) => {
  expect(formatSize(bytes)).toBe(text);
});

test('parseImagesIndex takes an absent or null list as empty and refuses what is not JSON', () => {
  expect(parseImagesIndex('{"images":[]}')).toEqual([]);
  expect(parseImagesIndex('{\n  "images": null\n}')).toEqual([]);
  expect(parseImagesIndex('{}')).toEqual([]);
  expect(parseImagesIndex('{"images":[{"fileName":"a.png","refCount":2}]}')).toEqual([rec('a.png', { refCount: 2 })]);
  expect(() => parseImagesIndex('{"images":[')).toThrow();
});

test('imageLink keeps the image server address, with the title or nothing between the brackets', () => {
  expect(imageLink(rec('0123456789abcdef.png', { title: 'Fig' }))).toBe(
    '![Fig](http://localhost:10751/0123456789abcdef.png)',
  );
  expect(imageLink(rec('0123456789abcdef.png'))).toBe('![](http://localhost:10751/0123456789abcdef.png)');
});
