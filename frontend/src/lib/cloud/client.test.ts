import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { startStandIn, type StandIn } from './stand_in_service.mjs';

let service: StandIn;
let replies: StandIn['replies'] = {};
let asked: string[] = [];
let address = '';
// The page's storage, which outlives a page life; Node has none.
const storage = new Map<string, string>();
vi.stubGlobal('localStorage', {
  getItem: (key: string) => storage.get(key) ?? null,
  setItem: (key: string, value: string) => storage.set(key, value),
  removeItem: (key: string) => storage.delete(key),
});

beforeAll(async () => {
  service = await startStandIn();
  address = service.address;
});
afterAll(() => service.close());

// Each test gets fresh modules: the login state is kept per page life.
async function freshClient() {
  vi.resetModules();
  const apiModule = await import('./api');
  apiModule.setNotesServiceAddress(address);
  return { ...apiModule, ...(await import('./client')) };
}

beforeEach(() => {
  replies = service.replies = {};
  asked = service.asked = [];
  service.received = [];
  storage.clear();
});

describe('apiRequest', () => {
  it.each([
    [401, '{"error":"验证码错误"}', '验证码错误'],
    [500, '', 'HTTP 500'],
    [404, '"not an object"', 'HTTP 404'],
    [400, '{"message":"no error key"}', 'HTTP 400'],
    [507, '{"error":"quota reached: at most 3 notes"}', '云端空间已满（quota reached: at most 3 notes）'],
    [401, '{"error":"wrong user name or password"}', '用户名或密码错误'],
  ])('a %d reply %j fails with %j', async (status, body, message) => {
    const { apiRequest } = await freshClient();
    replies['GET /cfapi/x'] = { status, body };
    await expect(apiRequest('/x')).rejects.toMatchObject({ message, status });
  });

  it('names the address when nothing answers, and forgets it once the service answers', async () => {
    const { apiRequest, serviceUnreachable, setNotesServiceAddress } = await freshClient();
    setNotesServiceAddress('http://127.0.0.1:9');
    await expect(apiRequest('/x')).rejects.toMatchObject({
      message: '无法连接云笔记服务 http://127.0.0.1:9',
      status: 0,
    });
    expect(serviceUnreachable.get()).toBe('无法连接云笔记服务 http://127.0.0.1:9');
    setNotesServiceAddress(address);
    replies['GET /cfapi/x'] = { status: 200, body: '{}' };
    await apiRequest('/x');
    expect(serviceUnreachable.get()).toBe('');
  });

  it('returns parsed JSON, null for an empty reply and the text for one that is not JSON', async () => {
    const { apiRequest } = await freshClient();
    replies['GET /cfapi/a'] = { status: 200, body: '{"n":1}' };
    replies['GET /cfapi/b'] = { status: 204, body: '' };
    replies['GET /cfapi/c'] = { status: 200, body: 'plain' };
    expect(await apiRequest('/a')).toEqual({ n: 1 });
    expect(await apiRequest('/b')).toBeNull();
    expect(await apiRequest('/c')).toBe('plain');
  });
});

describe('login state', () => {
  it('asks "/me" once, however often and however early it is asked', async () => {
    const { restoreCloudSession, cloudUser } = await freshClient();
    replies['GET /cfapi/me'] = { status: 200, body: '{"username":"ann","id":3}' };
    const [a, b] = await Promise.all([restoreCloudSession(), restoreCloudSession()]);
    expect(await restoreCloudSession()).toEqual({ username: 'ann', id: 3 });
    expect(a).toEqual(b);
    expect(cloudUser.get()?.username).toBe('ann');
    expect(asked).toEqual(['GET /cfapi/me']);
  });

  it('sends the secret the login gave with every request until the logout', async () => {
    const { login, getMe } = await freshClient();
    replies['POST /cfapi/login'] = { status: 200, body: '{"username":"ann","secret":"s3cret"}' };
    replies['GET /cfapi/me'] = { status: 200, body: '{"username":"ann"}' };
    replies['POST /cfapi/logout'] = { status: 200, body: '{}' };
    await login('ann', 'pw', 'token', '12345');
    await getMe();
    // A new page life of the same origin still holds it.
    const again = await freshClient();
    await again.getMe();
    await again.logout();
    await again.getMe();
    expect(service.received.map((r) => [r.line, r.secret])).toEqual([
      ['POST /cfapi/login', null],
      ['GET /cfapi/me', 's3cret'],
      ['GET /cfapi/me', 's3cret'],
      ['POST /cfapi/logout', 's3cret'],
      ['GET /cfapi/me', null],
    ]);
  });

  it('counts a failed or empty "/me" as nobody, and knows nobody after a logout', async () => {
    let client = await freshClient();
    replies['GET /cfapi/me'] = { status: 401, body: '{"error":"not logged in"}' };
    expect(await client.restoreCloudSession()).toBeNull();

    client = await freshClient();
    replies['POST /cfapi/logout'] = { status: 500, body: '' };
    client.setCloudUser({ username: 'ann' });
    await client.cloudLogout();
    expect(await client.restoreCloudSession()).toBeNull();
    expect(asked).toEqual(['GET /cfapi/me', 'POST /cfapi/logout']);
  });
});

describe('note operations', () => {
  const listing = [
    { id: 1, title: 'folder', type: 'folder', parent_id: null, updated_at: '2024-01-01T00:00:00Z' },
    { id: 2, title: 'inside', type: 'note', parent_id: 1, updated_at: '2024-01-02T00:00:00Z', extra: 'kept' },
  ];

  it('lists notes in the service order, marks drafts and keeps other keys; a failed listing empties it', async () => {
    const { reloadCloudNotes, cloudNotes } = await freshClient();
    replies['GET /cfapi/notes'] = { status: 200, body: JSON.stringify(listing) };
    await reloadCloudNotes();
    // Without a browser database every draft read fails, which counts as no draft.
    expect(cloudNotes.get()).toEqual([listing[0], { ...listing[1], hasDraft: false }]);
    replies['GET /cfapi/notes'] = { status: 500, body: '' };
    await reloadCloudNotes();
    expect(cloudNotes.get()).toEqual([]);
  });

  it('deleting a folder drops only its record, without listing again', async () => {
    const { reloadCloudNotes, deleteCloudNote, cloudNotes } = await freshClient();
    replies['GET /cfapi/notes'] = { status: 200, body: JSON.stringify(listing) };
    replies['DELETE /cfapi/notes/1'] = { status: 200, body: '{}' };
    await reloadCloudNotes();
    await deleteCloudNote(1);
    expect(cloudNotes.get().map((n) => n.id)).toEqual([2]);
    expect(asked).toEqual(['GET /cfapi/notes', 'DELETE /cfapi/notes/1']);
  });

  it('a failed rename is passed on and lists nothing', async () => {
    const { renameCloudNote } = await freshClient();
    replies['PUT /cfapi/notes/2/title'] = { status: 404, body: '{"error":"note not found"}' };
    await expect(renameCloudNote(2, 'x')).rejects.toThrow('笔记不存在，可能已被删除');
    expect(asked).toEqual(['PUT /cfapi/notes/2/title']);
  });

  it('loads the decoded text of a note without a draft', async () => {
    const { loadCloudNote, encodeNoteContent } = { ...(await freshClient()), ...(await import('./content_codec')) };
    const stored = await encodeNoteContent('正文 text');
    replies['GET /cfapi/notes/7/content'] = { status: 200, body: JSON.stringify({ content: stored, revision: 4 }) };
    replies['GET /cfapi/notes/8/content'] = { status: 200, body: '{}' };
    expect(await loadCloudNote(7)).toBe('正文 text');
    expect(await loadCloudNote(8)).toBe('');
  });
});
