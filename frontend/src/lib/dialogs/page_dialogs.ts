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

// The page's own questions take negative ids, so they never meet the backend's.
let nextPageQuestion = -1;
const pageAnswers = new Map<number, (value: string) => void>();

/** Asks a question of the page itself in the same dialog; resolves with the label of the button chosen. */
export function askOnPage(title: string, message: string, buttons: string[]): Promise<string> {
  const id = nextPageQuestion--;
  return new Promise((resolve) => {
    pageAnswers.set(id, resolve);
    pendingDialogs.update((list) => [...list, { id, kind: 'message', title, message, buttons }]);
  });
}

/** Answers the question and removes it; "" means cancelled for the file dialogs. */
export async function answer(request: DialogRequest, value: string): Promise<void> {
  pendingDialogs.update((list) => list.filter((d) => d.id !== request.id));
  const pageAnswer = pageAnswers.get(request.id);
  pageAnswers.delete(request.id);
  if (pageAnswer) return pageAnswer(value);
  await answerDialog(request.id, value);
}

export function listenForDialogs(): () => void {
  return onEvent('penvara:dialog', (request) => {
    pendingDialogs.update((list) => [...list, request as DialogRequest]);
  });
}
