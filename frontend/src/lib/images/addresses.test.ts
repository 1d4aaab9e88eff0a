import { afterEach, describe, expect, test } from 'vitest';
import { workspacePath } from '../stores/app_state';
import { localFileUrl, pageImageUrl, setLocalFileKey } from './addresses';

const route = (path: string) => `/api/local-file?path=${encodeURIComponent(path)}`;

describe('pageImageUrl', () => {
  afterEach(() => workspacePath.set(''));

  test.each([
    ['file:///home/me/notes/pics/a.png', '/home/me/notes/pics/a.png'],
    ['file:////home/me/notes/pics/a.png', '/home/me/notes/pics/a.png'],
    ['file:///home/me/notes/sub/../common/b.jpg', '/home/me/notes/common/b.jpg'],
    ['file:///home/me/my%20notes/%E5%9B%BE.png', '/home/me/my notes/图.png'],
    ['file:///home/me/a%2Fb/%2e%2e/c.png', '/home/me/c.png'],
    ['file:///home/me/100%25.png', '/home/me/100%.png'],
    ['file:///home/me/a%26path=x.png', '/home/me/a&path=x.png'],
  ])('%s loads through the local-file route for %s', (address, path) => {
    expect(pageImageUrl(address, '/w')).toBe(route(path));
  });

  test.each([
    ['http://localhost:10751/0123456789abcdef.png', '/w/imgs/0123456789abcdef.png'],
    ['http://127.0.0.1:10751/0123456789abcdef.png', '/w/imgs/0123456789abcdef.png'],
    ['http://localhost:10751/a%20b.png?x=1#y', '/w/imgs/a b.png'],
    ['http://localhost:10751/../../etc/x.png', '/w/imgs/etc/x.png'],
    ['http://localhost:10751/a%2F..%2F..%2Fx.png', '/w/imgs/x.png'],
  ])('image-server address %s loads %s from the workspace', (address, path) => {
    expect(pageImageUrl(address, '/w')).toBe(route(path));
  });

  test.each([
    'http://localhost:10752/a.png',
    'http://localhost/a.png',
    'https://localhost:10751/a.png',
    'https://example.com/a.png',
    'data:image/png;base64,AAAA',
    'blob:http://127.0.0.1:10750/1234',
    'pics/a.png',
    'file://server/share/a.png',
    'file:///home/me/bad%E5.png',
    'file:///',
    'http://localhost:10751/',
    'http://localhost:10751/a%5Cb.png',
  ])('%s is loaded as written', (address) => {
    expect(pageImageUrl(address, '/w')).toBe(address);
  });

  test('without a workspace, image-server addresses are loaded as written', () => {
    expect(pageImageUrl('http://localhost:10751/a.png', '')).toBe('http://localhost:10751/a.png');
  });

  test('the workspace comes from its store unless given', () => {
    workspacePath.set('/home/me/ws/');
    expect(pageImageUrl('http://localhost:10751/a.png')).toBe(route('/home/me/ws/imgs/a.png'));
  });

  test('the route keeps every character of the path', () => {
    expect(localFileUrl('/a b/c&d=e#f?.png')).toBe('/api/local-file?path=%2Fa%20b%2Fc%26d%3De%23f%3F.png');
  });

  test("browser mode's image key rides along once the session gave it", () => {
    setLocalFileKey('k+1');
    try {
      expect(localFileUrl('/a.png')).toBe('/api/local-file?path=%2Fa.png&key=k%2B1');
      expect(pageImageUrl('file:///a.png', '/w')).toBe('/api/local-file?path=%2Fa.png&key=k%2B1');
    } finally {
      setLocalFileKey('');
    }
  });
});
