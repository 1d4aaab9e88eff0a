import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { toastList } from './app_state';
import { BridgeError } from '../bridge/transport';
import { showToast, toastFailure, toastSuccess } from './toasts';

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  vi.runAllTimers();
  vi.useRealTimers();
});

describe('notifications', () => {
  it('shows failures as "prefix: error" for 5 s and other kinds for 3 s, each by its own timer', () => {
    toastFailure(new BridgeError('file already exists: /w/a.md'), '创建文件失败');
    toastFailure('不能把文件夹移到它自己的子文件夹中');
    toastSuccess('已删除');
    toastSuccess('已删除');
    expect(toastList.get().map((t) => [t.message, t.type])).toEqual([
      ['创建文件失败: file already exists: /w/a.md', 'error'],
      ['不能把文件夹移到它自己的子文件夹中', 'error'],
      ['已删除', 'success'],
      ['已删除', 'success'],
    ]);
    const ids = toastList.get().map((t) => t.id);
    expect(new Set(ids).size).toBe(4);
    vi.advanceTimersByTime(3000);
    expect(toastList.get().map((t) => t.type)).toEqual(['error', 'error']);
    vi.advanceTimersByTime(2000);
    expect(toastList.get()).toEqual([]);
  });

  it('defaults to an info notification of 3 s', () => {
    showToast('hello');
    expect(toastList.get()[0]).toMatchObject({ message: 'hello', type: 'info' });
    vi.advanceTimersByTime(2999);
    expect(toastList.get()).toHaveLength(1);
    vi.advanceTimersByTime(1);
    expect(toastList.get()).toHaveLength(0);
  });
});
