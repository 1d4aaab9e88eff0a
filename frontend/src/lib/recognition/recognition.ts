// The toolbar's recognition command and the reading of the recognition server's reply.
import { ProxyP2TRequest } from '../bindings/python';
import { readAsDataUrl } from '../editor/clipboard_flows';
import { isServiceRunning, type P2TStatus } from '../stores/app_state';
import { toastFailure, toastSuccess, toastWarning } from '../stores/toasts';
import { startService } from './service_status';

/** Joins what recognition split apart: decimals, digit runs, letter runs; folds long white space. */
export function cleanRecognizedText(text: string | null | undefined): string | null | undefined {
  if (!text) return text;
  return String(text)
    .replace(/(\d)\s*\.\s*(\d)/gu, '$1.$2')
    .replace(/(\d)\s+(?=\d)/gu, '$1')
    .replace(/([A-Za-z])\s+(?=[A-Za-z])/gu, '$1')
    .replace(/\s{2,}/gu, ' ');
}

/** The recognised text in a reply: "results" of a success, else "latex", "text" or "results". */
export function recognizedTextOf(reply: string): string {
  let value: unknown;
  try {
    value = JSON.parse(reply);
  } catch {
    value = reply;
  }
  if (value !== null && value !== undefined) {
    const record = value as Record<string, unknown>;
    if (record.status_code === 200 || record.status_code === '200') return String(record.results ?? '');
  }
  if (typeof value === 'object' && value !== null) {
    const record = value as Record<string, unknown>;
    const text = record.latex || record.text || record.results;
    return text ? String(text) : JSON.stringify(value);
  }
  return value === null || value === undefined ? '' : String(value);
}

async function clipboardImageBlob(): Promise<Blob | null> {
  for (const item of await navigator.clipboard.read()) {
    const type = item.types.find((t) => t.startsWith('image/'));
    if (type) return item.getType(type);
  }
  return null;
}

async function recognizeClipboard(setBusy: (busy: boolean) => void, insert: (text: string) => void): Promise<void> {
  setBusy(true);
  let image: Blob | null;
  try {
    image = await clipboardImageBlob();
  } catch (error) {
    toastFailure(error, 'P2T 识别失败');
    setBusy(false);
    return;
  }
  if (!image) {
    toastWarning('剪贴板中未发现图片，请先截图');
    setBusy(false);
    return;
  }
  try {
    const reply = await ProxyP2TRequest(await readAsDataUrl(image));
    const text = cleanRecognizedText(recognizedTextOf(reply));
    if (text) {
      insert(text);
      toastSuccess('公式识别完成');
    }
  } catch (error) {
    toastFailure(error, '识别失败');
  } finally {
    setBusy(false);
  }
}

async function startFromToolbar(
  setState: (status: P2TStatus) => void,
  setBusy: (busy: boolean) => void,
): Promise<void> {
  setBusy(true);
  try {
    const status = await startService();
    if (status) setState(status);
    toastSuccess('P2T 服务启动指令已发送');
  } catch (error) {
    toastFailure(error, 'P2T 启动失败');
  } finally {
    setBusy(false);
  }
}

/** The toolbar button: recognise the clipboard image when the service runs, else start the service. */
export function recognizeOrStart(
  status: P2TStatus | null | undefined,
  setState: (status: P2TStatus) => void,
  setBusy: (busy: boolean) => void,
  insert: (text: string) => void,
): Promise<void> {
  return isServiceRunning(status) ? recognizeClipboard(setBusy, insert) : startFromToolbar(setState, setBusy);
}
