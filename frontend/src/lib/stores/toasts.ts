// Notifications: each lives in toastList until its own timer removes it.
import { toastList, type Toast } from './app_state';

let nextId = 1;

export function showToast(message: string, type: Toast['type'] = 'info', timeout = 3000): void {
  const id = nextId++;
  toastList.update((list) => [...list, { id, message, type }]);
  setTimeout(() => toastList.update((list) => list.filter((t) => t.id !== id)), timeout);
}

export const toastSuccess = (message: string) => showToast(message, 'success');
export const toastError = (message: string) => showToast(message, 'error');
export const toastWarning = (message: string) => showToast(message, 'warning');

/** The text a failed call carries: a BridgeError's message, or the value itself. */
export function errorText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

/** Reports a failed backend call for 5 s: "prefix: error", or the error alone without a prefix. */
export function toastFailure(error: unknown, prefix = ''): void {
  const text = errorText(error);
  showToast(prefix ? `${prefix}: ${text}` : text, 'error', 5000);
}
