// What the cloud pane's rows, header and menu do. Each action reports its own failure; the pane runs them
// under its busy flag.
import { ask } from '../dialogs/ask';
import { openTab, renameCloudTab } from '../stores/tabs';
import { errorText, toastError, toastSuccess } from '../stores/toasts';
import type { NoteId } from './api';
import { createCloudNote, deleteCloudNote, loadCloudNote, moveCloudNote, renameCloudNote } from './client';
import { cloudPath, newNoteTitle, type CloudNode } from './tree';

export const CLOUD_DRAG_TYPE = 'application/x-cloud-note-id';

export async function openCloudNote(node: CloudNode): Promise<void> {
  try {
    const text = await loadCloudNote(node.id);
    openTab(node.path, node.name, text, '.md', 'cloud', node.id);
  } catch (error) {
    toastError(`加载笔记失败: ${errorText(error)}`);
  }
}

export async function newCloudNote(): Promise<void> {
  const title = newNoteTitle(new Date());
  try {
    const id = await createCloudNote(title, 'note', null);
    openTab(cloudPath(id), title, '', '.md', 'cloud', id);
  } catch (error) {
    toastError(`创建笔记失败: ${errorText(error)}`);
  }
}

export async function newCloudFolder(): Promise<void> {
  try {
    await createCloudNote('新建文件夹', 'folder', null);
    toastSuccess('文件夹已创建');
  } catch (error) {
    toastError(`创建文件夹失败: ${errorText(error)}`);
  }
}

export type CloudMenuAction = 'rename' | 'moveToRoot' | 'delete';

export async function runCloudMenuAction(action: CloudMenuAction, node: CloudNode): Promise<void> {
  try {
    if (action === 'rename') {
      const answer = await ask.prompt('请输入新标题:', node.name);
      if (!answer || answer === node.name) return;
      await renameCloudNote(node.id, answer);
      renameCloudTab(node.id, answer);
      toastSuccess('标题已更新');
    } else if (action === 'moveToRoot') {
      await moveCloudNote(node.id, null);
      toastSuccess('已移动到根目录');
    } else {
      if (!(await ask.confirm(`确认删除 "${node.name}" 吗？`))) return;
      await deleteCloudNote(node.id);
      toastSuccess('已删除');
    }
  } catch (error) {
    toastError(`操作失败: ${errorText(error)}`);
  }
}

/** Moves a dropped note into a folder; true when it moved (the pane then opens the folder). */
export async function dropCloudNote(dragged: NoteId, folder: NoteId): Promise<boolean> {
  try {
    await moveCloudNote(dragged, folder);
    toastSuccess('已移动');
    return true;
  } catch (error) {
    toastError(`移动失败: ${errorText(error)}`);
    return false;
  }
}

/** A drop names a move only with a dragged id that is not the folder's own. */
export const isCloudMove = (dragged: string, folder: NoteId) => dragged !== '' && dragged !== String(folder);
