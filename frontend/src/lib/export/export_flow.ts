// The two export buttons: DOCX and the HTML reading page, each to a path chosen in a save dialog; and the
// converter's status events as notifications. Both know the document's path (its folder holds its images
// and bibliography), never replace a file without asking, and report what the converter could not
// resolve.
import {
  CreateFile,
  DeletePermanently,
  FileExists,
  GetImagesDir,
  GetWorkspace,
  ReadImageDataUrl,
  SelectFile,
  WriteFile,
} from '../bindings/filemanager';
import { ConvertMdToDocx, ConvertMdToHtmlString } from '../bindings/soft';
import { toastFailure, toastSuccess, toastWarning } from '../stores/toasts';
import { embedImages, pastedImagesAsPaths } from './embed_images';
import { exportWarnings, successNotice } from './export_warnings';
import { claimFreePath } from './free_path';
import { fetchOwnFile, katexStyle } from './katex_style';
import { DOCX, HTML, savePreset, withExtension, type ExportFormat } from './save_target';

type SetBusy = (busy: boolean) => void;

/** False (after the warning) when there is nothing but white space to export. */
function hasContent(text: string): boolean {
  if (text.trim() !== '') return true;
  toastWarning('无内容可导出');
  return false;
}

const createFile = async (path: string) => CreateFile(path);

/** Writes through `write` into the first free name for the path; a failed write leaves no empty file. */
async function intoFreePath<T>(path: string, write: (path: string) => Promise<T>): Promise<[string, T]> {
  const claimed = await claimFreePath(path, createFile);
  try {
    return [claimed, await write(claimed)];
  } catch (error) {
    await DeletePermanently(claimed).catch(() => undefined);
    throw error;
  }
}

/** The path the user chose in the save dialog, "" when cancelled. */
async function chooseTarget(documentPath: string, name: string, format: ExportFormat): Promise<string> {
  const places = { workspace: GetWorkspace, exists: FileExists };
  return SelectFile(await savePreset(documentPath, name, format, places));
}

/** Writes to the chosen path, which the dialog has asked about before replacing; with the extension added
 *  it is a name the dialog never showed, so it takes the first free one. */
async function writeChosen<T>(chosen: string, format: ExportFormat, write: (path: string) => Promise<T>) {
  const wanted = withExtension(chosen, format);
  return wanted === chosen ? ([chosen, await write(chosen)] as [string, T]) : intoFreePath(wanted, write);
}

/** The success notice with its warnings' count, and the warnings themselves in the list. */
function announce(kind: string, notice: string, path: string, warnings: string[]): void {
  toastSuccess(successNotice(notice, warnings));
  exportWarnings.set(warnings.length ? { kind, path, warnings } : null);
}

/** documentPath: the document's absolute path, "" for one without a folder (a cloud note). */
export async function exportDocx(text: string, name: string, setEditorBusy: SetBusy, documentPath = ''): Promise<void> {
  if (!hasContent(text)) return;
  setEditorBusy(true);
  try {
    const chosen = await chooseTarget(documentPath, name, DOCX);
    if (!chosen) return;
    const source = pastedImagesAsPaths(text, await GetImagesDir());
    const [path, report] = await writeChosen(chosen, DOCX, (p) => ConvertMdToDocx(source, p, documentPath));
    announce('Docx', `导出 Docx 成功：${path}`, path, report.warnings);
  } catch (error) {
    toastFailure(error, '导出 Docx 失败');
  } finally {
    setEditorBusy(false);
  }
}

/** The reading page, whole by itself: formulas typeset, KaTeX's sheet and fonts and every image inside. */
async function selfContainedPage(html: string, name: string, documentPath: string): Promise<[string, string[]]> {
  // Typesetting brings KaTeX, which the page does not load until an export or the preview needs it.
  const { buildExportPage, convertedBody } = await import('./export_page');
  const body = convertedBody(html);
  const warnings = await embedImages(body, {
    documentPath,
    imagesDir: await GetImagesDir(),
    readImage: ReadImageDataUrl,
  });
  const style = await katexStyle(body.innerHTML, fetchOwnFile);
  return [buildExportPage(body, name, style), warnings];
}

export async function exportHtml(text: string, name: string, setEditorBusy: SetBusy, documentPath = ''): Promise<void> {
  if (!hasContent(text)) return;
  setEditorBusy(true);
  try {
    const chosen = await chooseTarget(documentPath, name, HTML);
    if (!chosen) return;
    const report = await ConvertMdToHtmlString(text, documentPath);
    const [page, imageWarnings] = await selfContainedPage(report.output, name, documentPath);
    const [path] = await writeChosen(chosen, HTML, (p) => WriteFile(p, page));
    announce('HTML', `HTML 已导出至 ${path}`, path, [...report.warnings, ...imageWarnings]);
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
