// What the explorer does to the workspace: creating, renaming, deleting, moving and opening entries.
// Every change lists the touched folders again so the tree shows it at once.
import { CreateFile, CreateFolder, OpenFolder, OpenInExplorer, ReadFile, Rename } from '../bindings/filemanager';
import { docModeFlag, expandedFolders, setExpanded, uiSettings, workspacePath } from '../stores/app_state';
import { clearDirCache, invalidateDir, loadRoot, refreshDir } from '../stores/dir_cache';
import { saveUiSettings } from '../stores/settings';
import { closeTab, markTabUnsaved, moveTabs, openTab, tabsWithin } from '../stores/tabs';
import { toastFailure, toastSuccess, toastWarning } from '../stores/toasts';
import { joinPath, lastSegment, parentOf, SEP } from '../paths';
import { imageExtensions, isTextExtension } from './file_icons';
import { creationFolder, dateFileName, extensionOf, newFileName } from './names';
import { deleteEntry } from './delete_entry';
import { ask } from '../dialogs/ask';

/** Lists a changed folder again; `expand` also opens it in the tree. */
async function relist(folder: string, expand = false): Promise<void> {
  if (expand) setExpanded(folder, true);
  invalidateDir(folder);
  await refreshDir(folder, workspacePath.get());
}

export async function openFolderDialog(): Promise<void> {
  try {
    const chosen = await OpenFolder();
    if (chosen) workspacePath.set(chosen);
  } catch (error) {
    toastFailure(error, '打开文件夹失败');
  }
}

export async function newDateFile(): Promise<void> {
  if (!workspacePath.get()) return;
  const folder = creationFolder();
  const name = dateFileName();
  const path = joinPath(folder, name);
  try {
    await CreateFile(path);
    toastSuccess('文件已创建');
    await relist(folder, true);
    openTab(path, name, '', '.md');
  } catch (error) {
    toastFailure(error, '创建文件失败');
  }
}

export async function newFolderHere(): Promise<void> {
  if (!workspacePath.get()) return;
  const folder = creationFolder();
  const answer = await ask.prompt('文件夹名:');
  if (!answer) return;
  try {
    await CreateFolder(joinPath(folder, answer));
    toastSuccess('文件夹已创建');
    await relist(folder, true);
  } catch (error) {
    toastFailure(error, '创建文件夹失败');
  }
}

export function collapseAll(): void {
  expandedFolders.set(new Set());
}

export async function refreshTree(): Promise<void> {
  const root = workspacePath.get();
  if (!root) return;
  clearDirCache();
  await loadRoot(root);
}

export async function toggleDocMode(): Promise<void> {
  docModeFlag.set(!docModeFlag.get());
  uiSettings.update((s) => ({ ...s, docMode: !s.docMode }));
  await saveUiSettings();
  await refreshTree();
}

/** Opens a file by its kind: images without reading, text read into a tab, anything else not at all. */
export async function openEntry(path: string, name: string, extension: string): Promise<void> {
  if (imageExtensions.has(extension)) {
    openTab(path, name, '', extension);
    return;
  }
  if (!isTextExtension(extension)) return;
  try {
    openTab(path, name, await ReadFile(path), extension);
  } catch (error) {
    toastFailure(error, '读取文件失败');
  }
}

export type MenuAction = 'newFile' | 'newFolder' | 'rename' | 'delete' | 'openInExplorer';

/** Runs a context-menu action on the entry at `target`. */
export async function runMenuAction(action: MenuAction, target: string): Promise<void> {
  const parent = parentOf(target, workspacePath.get());
  try {
    switch (action) {
      case 'newFile': {
        const answer = await ask.prompt('文件名:', dateFileName());
        if (!answer?.trim()) return;
        const name = newFileName(answer);
        const path = joinPath(target, name);
        await CreateFile(path);
        await relist(target, true);
        openTab(path, name, '', extensionOf(name));
        toastSuccess('文件已创建');
        return;
      }
      case 'newFolder': {
        const answer = await ask.prompt('文件夹名:');
        if (!answer) return;
        await CreateFolder(joinPath(target, answer));
        await relist(target);
        toastSuccess('文件夹已创建');
        return;
      }
      case 'rename': {
        const current = lastSegment(target);
        const answer = await ask.prompt('新名称:', current);
        if (!answer || answer === current) return;
        await Rename(target, joinPath(parent, answer));
        moveTabs(target, joinPath(parent, answer));
        await relist(parent);
        toastSuccess('已重命名');
        return;
      }
      case 'delete': {
        const notice = await deleteEntry(target, ask.confirm);
        if (!notice) return;
        await relist(parent);
        toastSuccess(notice);
        keepDeletedTabs(target);
        return;
      }
      case 'openInExplorer':
        await OpenInExplorer(target).catch((error) => {
          toastFailure(error, '无法在文件管理器中打开：未找到可用的文件管理器');
        });
        return;
    }
  } catch (error) {
    toastFailure(error, '操作失败');
  }
}

/**
 * Open text tabs of a deleted entry keep their text, unsaved, so a save brings the file back only when
 * the user asks; an image tab has nothing to keep and closes.
 */
function keepDeletedTabs(path: string): void {
  const kept: string[] = [];
  for (const tab of tabsWithin(path)) {
    if (imageExtensions.has(tab.extension)) {
      closeTab(tab.path);
    } else {
      markTabUnsaved(tab.path);
      kept.push(tab.name);
    }
  }
  if (kept.length > 0) toastWarning(`文件已删除，标签页中的内容尚未保存：${kept.join('、')}`);
}

/** Moves an entry into a folder, refusing a folder's move into itself. */
export async function moveEntry(source: string, targetFolder: string): Promise<void> {
  if (!source || !targetFolder || source === targetFolder) return;
  if (targetFolder.startsWith(source + SEP)) {
    toastFailure('不能把文件夹移到它自己的子文件夹中');
    return;
  }
  const destination = joinPath(targetFolder, lastSegment(source));
  if (destination === source) return;
  try {
    await Rename(source, destination);
    moveTabs(source, destination);
    toastSuccess('已移动到 ' + lastSegment(targetFolder));
    const root = workspacePath.get();
    const parent = parentOf(source, root);
    invalidateDir(parent);
    invalidateDir(targetFolder);
    await refreshDir(parent, root);
    if (targetFolder !== parent) await refreshDir(targetFolder, root);
  } catch (error) {
    toastFailure(error, '移动失败');
  }
}
