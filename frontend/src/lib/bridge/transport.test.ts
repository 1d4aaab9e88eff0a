import { afterEach, describe, expect, it, vi } from 'vitest';
import { BridgeError, call, dispatchEvent, onEvent } from './transport';

function replyWith(body: unknown, status = 200) {
  const fetchMock = vi.fn(async () => new Response(JSON.stringify(body), { status }));
  vi.stubGlobal('fetch', fetchMock);
  vi.stubGlobal('location', { hash: '#token=00ff' });
  return fetchMock;
}

afterEach(() => vi.unstubAllGlobals());

describe('call in browser mode', () => {
  it('posts the full name and arguments with the token and resolves with the result', async () => {
    const fetchMock = replyWith({ result: ['a'] });
    await expect(call('filemanager.FileManager.ListDir', ['/w'])).resolves.toEqual(['a']);
    const [url, init] = fetchMock.mock.calls[0] as unknown as [string, RequestInit];
    expect(url).toBe('api/call');
    expect((init.headers as Record<string, string>)['X-Penvara-Token']).toBe('00ff');
    expect(JSON.parse(init.body as string)).toEqual({ method: 'filemanager.FileManager.ListDir', args: ['/w'] });
  });

  it('rejects with exactly the backend error text, and turns an absent result into null', async () => {
    replyWith({ error: 'workspace not set' });
    await expect(call('m', [])).rejects.toEqual(new BridgeError('workspace not set'));
    replyWith({ result: null });
    await expect(call('m', [])).resolves.toBeNull();
    replyWith({}, 403);
    await expect(call('m', [])).rejects.toThrow('bridge refused the call: HTTP 403');
  });
});

describe('events', () => {
  it('calls every listener of the name with the values, until it unsubscribes', () => {
    const seen: unknown[][] = [];
    const stop = onEvent('pandoc-status', (...args) => seen.push(args));
    onEvent('other', () => seen.push(['wrong']));
    dispatchEvent('pandoc-status', ['converting']);
    stop();
    dispatchEvent('pandoc-status', ['done']);
    expect(seen).toEqual([['converting']]);
  });
});

describe('a refused page', () => {
  it('remembers that browser mode refused it', async () => {
    const { bridgeRefused } = await import('./transport');
    replyWith({}, 403);
    await expect(call('m', [])).rejects.toThrow();
    expect(bridgeRefused.get()).toBe(true);
  });
});

describe('a program that does not answer', () => {
  it('fails the call with a text the user can read, not the browser own', async () => {
    vi.stubGlobal(
      'fetch',
      vi.fn(async () => Promise.reject(new TypeError('Failed to fetch'))),
    );
    vi.stubGlobal('location', { hash: '#token=00ff' });
    await expect(call('m', [])).rejects.toEqual(new BridgeError('与 Penvara 的连接已断开'));
  });
});
