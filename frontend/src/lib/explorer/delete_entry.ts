// Deleting an explorer entry: to the desktop's trash, after a question naming what goes. Where the
// entry's file system has no trash, a second question says so before anything is deleted for good.
import { Delete, DeletePermanently, GetFileInfo } from '../bindings/filemanager';
import { lastSegment } from '../paths';
import { errorText } from '../stores/toasts';

// How the backend's refusal begins when there is no trash for the entry.
const NO_TRASH = 'no trash available for ';

export function trashQuestion(name: string, isFolder: boolean): string {
  return isFolder ? `确定将文件夹 "${name}" 及其中的所有内容移到回收站吗?` : `确定将 "${name}" 移到回收站吗?`;
}

export function permanentQuestion(name: string, isFolder: boolean): string {
  const what = isFolder ? '该文件夹及其中的所有内容' : '它';
  return `"${name}" 所在的位置没有回收站。要永久删除${what}吗? 此操作不可撤销。`;
}

/** Asks and deletes; the notice to show once something was removed, or null when the user declined. */
export async function deleteEntry(
  target: string,
  confirm: (question: string) => Promise<boolean>,
): Promise<string | null> {
  const name = lastSegment(target);
  const isFolder = (await GetFileInfo(target))?.isDir ?? false;
  if (!(await confirm(trashQuestion(name, isFolder)))) return null;
  try {
    await Delete(target);
    return '已移到回收站';
  } catch (error) {
    if (!errorText(error).startsWith(NO_TRASH)) throw error;
  }
  if (!(await confirm(permanentQuestion(name, isFolder)))) return null;
  await DeletePermanently(target);
  return '已删除';
}
