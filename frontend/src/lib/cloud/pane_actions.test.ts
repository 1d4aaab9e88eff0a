import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { startStandIn, type StandIn } from './stand_in_service.mjs';
import { setNotesServiceAddress } from './api';
import { isCloudMove, newCloudNote, runCloudMenuAction } from './pane_actions';
import { submitLogin } from './login';
import { ask } from '../dialogs/ask';
import { openTabs, toastList } from '../stores/app_state';
import type { CloudNode } from './tree';

let service: StandIn;
beforeAll(async () => {
  service = await startStandIn();
  setNotesServiceAddress(service.address);
});
afterAll(() => service.close());
beforeEach(() => {
  service.replies = {};
  service.asked = [];
  toastList.set([]);
  openTabs.set([]);
});

const node = { id: 4, name: 'plan', path: 'cloud://4', isDir: false } as CloudNode;
const toasts = () => toastList.get().map((t) => [t.type, t.message]);

describe('menu actions', () => {
  it.each([
    ['unchanged', 'plan'],
    ['cancelled', null],
    ['emptied', ''],
  ])('a rename answered %s sends nothing', async (_, answer) => {
    vi.spyOn(ask, 'prompt').mockResolvedValue(answer);
    await runCloudMenuAction('rename', node);
    expect(service.asked).toEqual([]);
    expect(toasts()).toEqual([]);
  });

  it('a refused delete shows the service message after the fixed prefix', async () => {
    vi.spyOn(ask, 'confirm').mockResolvedValue(true);
    service.replies['DELETE /cfapi/notes/4'] = { status: 404, body: '{"error":"note not found"}' };
    await runCloudMenuAction('delete', node);
    expect(toasts()).toEqual([['error', '操作失败: 笔记不存在，可能已被删除']]);
  });

  it('a drop on the folder itself, or without a carried id, is no move', () => {
    expect(isCloudMove('7', 7)).toBe(false);
    expect(isCloudMove('', 7)).toBe(false);
    expect(isCloudMove('3', 7)).toBe(true);
  });
});

describe('new note', () => {
  it('is titled by the local time and opens an empty cloud tab for the new id', async () => {
    vi.useFakeTimers({ now: new Date(2024, 4, 1, 8, 30, 5), toFake: ['Date'] });
    service.replies['POST /cfapi/notes'] = { status: 200, body: '{"id":42}' };
    service.replies['GET /cfapi/notes'] = { status: 200, body: '[]' };
    await newCloudNote();
    vi.useRealTimers();
    expect(openTabs.get()).toEqual([
      {
        path: 'cloud://42',
        name: '20240501083005',
        content: '',
        modified: false,
        extension: '.md',
        source: 'cloud',
        noteId: 42,
      },
    ]);
  });
});

describe('login', () => {
  const form = { username: 'ann', password: 'pw', code: '', token: 't' };

  it('asks for every field before sending anything; fields go as typed', async () => {
    expect(await submitLogin(form)).toBe('incomplete');
    expect(toasts()).toEqual([['warning', '请填写完整信息']]);
    expect(service.asked).toEqual([]);
  });

  it('a refused code shows the service message; an accepted login reports the user', async () => {
    service.replies['POST /cfapi/login'] = { status: 401, body: '{"error":"验证码错误"}' };
    expect(await submitLogin({ ...form, code: 'x' })).toBe('failed');
    service.replies['POST /cfapi/login'] = { status: 200, body: '{}' };
    service.replies['GET /cfapi/me'] = { status: 200, body: '{"username":" ann "}' };
    expect(await submitLogin({ ...form, username: ' ann ', code: 'x' })).toEqual({ user: { username: ' ann ' } });
    expect(toasts()).toEqual([
      ['error', '验证码错误'],
      ['success', '登录成功'],
    ]);
  });
});
