import { beforeEach, expect, test, vi } from 'vitest';

const backend = vi.hoisted(() => ({
  Delete: vi.fn(),
  DeletePermanently: vi.fn(),
  GetFileInfo: vi.fn(),
}));
vi.mock('../bindings/filemanager', () => backend);

import { deleteEntry } from './delete_entry';

beforeEach(() => vi.clearAllMocks());

const noTrash = () => backend.Delete.mockRejectedValueOnce(new Error('no trash available for /m/docs'));

test.each([
  // [is a folder, trash there, answers, questions asked, notice, deleted for good]
  [false, true, [true], ['确定将 "docs" 移到回收站吗?'], '已移到回收站', false],
  [true, true, [true], ['确定将文件夹 "docs" 及其中的所有内容移到回收站吗?'], '已移到回收站', false],
  [false, true, [false], ['确定将 "docs" 移到回收站吗?'], null, false],
  [
    true,
    false,
    [true, true],
    [
      '确定将文件夹 "docs" 及其中的所有内容移到回收站吗?',
      '"docs" 所在的位置没有回收站。要永久删除该文件夹及其中的所有内容吗? 此操作不可撤销。',
    ],
    '已删除',
    true,
  ],
  [
    false,
    false,
    [true, false],
    ['确定将 "docs" 移到回收站吗?', '"docs" 所在的位置没有回收站。要永久删除它吗? 此操作不可撤销。'],
    null,
    false,
  ],
] as const)('folder %s, trash %s, answers %j', async (isDir, trash, answers, questions, notice, permanent) => {
  backend.GetFileInfo.mockResolvedValueOnce({ isDir });
  if (!trash) noTrash();
  const asked: string[] = [];
  const replies = [...answers];
  const result = await deleteEntry('/m/docs', async (q) => (asked.push(q), replies.shift() ?? false));
  expect(asked).toEqual(questions);
  expect(result).toBe(notice);
  expect(backend.DeletePermanently).toHaveBeenCalledTimes(permanent ? 1 : 0);
});

test('any other failure is passed on and nothing is deleted for good', async () => {
  backend.GetFileInfo.mockResolvedValueOnce({ isDir: false });
  backend.Delete.mockRejectedValueOnce(new Error('rename /m/a: busy'));
  await expect(deleteEntry('/m/a', async () => true)).rejects.toThrow('rename /m/a: busy');
  expect(backend.DeletePermanently).not.toHaveBeenCalled();
});
