// Browser mode has no native dialogs: the backend asks the page through the "penvara:dialog" event and
// waits for the answer. This module keeps the questions in a store for the dialog component to show.
import { store } from '../stores/store';
import { answerDialog, onEvent } from '../bridge/transport';

export interface DialogRequest {
  id: number;
  kind: 'save' | 'open' | 'folder' | 'message';
  /** Where a file dialog starts browsing. */
  start?: string;
  title: string;
  message?: string;
  buttons?: string[];
}

/** Questions waiting for the user, oldest first; the dialog shows the first. */
export const pendingDialogs = store<DialogRequest[]>([]);

/** Answers the question and removes it; "" means cancelled for the file dialogs. */
export async function answer(request: DialogRequest, value: string): Promise<void> {
  pendingDialogs.update((list) => list.filter((d) => d.id !== request.id));
  await answerDialog(request.id, value);
}

export function listenForDialogs(): () => void {
  return onEvent('penvara:dialog', (request) => {
    pendingDialogs.update((list) => [...list, request as DialogRequest]);
  });
}
