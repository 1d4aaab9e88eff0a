// The two export buttons: DOCX to a path chosen in a save dialog, the HTML reading page into the download
// folder; and the converter's status events as notifications.
import { GetDownloadsDir, SelectFile, WriteFile } from '../bindings/filemanager';
import { ConvertMdToDocx, ConvertMdToHtmlString } from '../bindings/soft';
import { joinPath } from '../paths';
import { toastFailure, toastSuccess, toastWarning } from '../stores/toasts';
import { buildExportPage } from './export_page';

type SetBusy = (busy: boolean) => void;

/** False (after the warning) when there is nothing but white space to export. */
function hasContent(text: string): boolean {
  if (text.trim() !== '') return true;
  toastWarning('无内容可导出');
  return false;
}

/** The path as chosen, with ".docx" appended unless it already ends so in any letter case. */
export function docxPath(path: string): string {
  return path.toLowerCase().endsWith('.docx') ? path : `${path}.docx`;
}

export async function exportDocx(text: string, _name: string, setEditorBusy: SetBusy): Promise<void> {
  if (!hasContent(text)) return;
  setEditorBusy(true);
  try {
    const chosen = await SelectFile();
    if (!chosen) return;
    await ConvertMdToDocx(text, docxPath(chosen));
    toastSuccess('导出 Docx 成功');
  } catch (error) {
    toastFailure(error, '导出 Docx 失败');
  } finally {
    setEditorBusy(false);
  }
}

export async function exportHtml(text: string, name: string, setEditorBusy: SetBusy): Promise<void> {
  if (!hasContent(text)) return;
  setEditorBusy(true);
  try {
    const page = buildExportPage(await ConvertMdToHtmlString(text), name);
    const fileName = `${name || 'export'}.html`;
    await WriteFile(joinPath(await GetDownloadsDir(), fileName), page);
    toastSuccess(`HTML 已导出至 Downloads/${fileName}`);
  } catch (error) {
    toastFailure(error, '导出 HTML 失败');
  } finally {
    setEditorBusy(false);
  }
}

const STATUS_NOTICES: Record<string, () => void> = {
  installing: () => toastWarning('正在安装 Pandoc 依赖组件，请稍候...'),
  downloading: () => toastWarning('正在下载 Pandoc 组件...'),
  extracting: () => toastWarning('正在解压 Pandoc 组件...'),
  converting: () => toastSuccess('依赖就绪，正在转换文档...'),
};

/** The "pandoc-status" listener: one notification per known stage, nothing for anything else. */
export function notifyConverterStatus(value: unknown): void {
  if (typeof value === 'string' && Object.hasOwn(STATUS_NOTICES, value)) STATUS_NOTICES[value]();
}
