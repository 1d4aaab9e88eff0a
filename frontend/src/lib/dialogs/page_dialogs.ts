// Browser mode has no native dialogs: the backend asks the page through the "penvara:dialog" event and
// waits for the answer. The page asks its own questions the same way in both front doors. This module
// keeps the questions in a store for the dialog component to show.
import { store } from '../stores/store';
import { answerDialog, onEvent } from '../bridge/transport';
import type { FileFilter } from '../bridge/records';

export interface DialogRequest {
  id: number;
  kind: 'save' | 'open' | 'folder' | 'message' | 'input';
  /** Where a file dialog starts browsing. */
  start?: string;
  /** The file name a save dialog proposes. */
  name?: string;
  /** The file types a file dialog offers; the first is shown first. None: every file. */
  filters?: FileFilter[];
  title: string;
  message?: string;
  buttons?: string[];
  /** The button Enter picks and that has the focus; the first unless given. */
  defaultButton?: number;
  /** The text an input question starts with. */
  initial?: string;
}

/** Questions waiting for the user, oldest first; the dialog shows the first. */
export const pendingDialogs = store<DialogRequest[]>([]);

// The page's own questions wait here for their answers; their ids are negative so they never meet the
// backend's.
const pageQuestions = new Map<number, (value: string | null) => void>();
let lastPageId = 0;

/** Answers the question and removes it; "" (or null) means cancelled for the file dialogs. */
export async function answer(request: DialogRequest, value: string | null): Promise<void> {
  pendingDialogs.update((list) => list.filter((d) => d.id !== request.id));
  const settle = pageQuestions.get(request.id);
  if (!settle) return answerDialog(request.id, value ?? '');
  pageQuestions.delete(request.id);
  settle(value);
}

function askPage(question: Omit<DialogRequest, 'id'>): Promise<string | null> {
  const id = --lastPageId;
  return new Promise((settle) => {
    pageQuestions.set(id, settle);
    pendingDialogs.update((list) => [...list, { id, ...question }]);
  });
}

/** Asks the user with the page's message box; settles with the label of the button chosen. */
export async function askWithButtons(
  title: string,
  message: string,
  buttons: string[],
  defaultButton = 0,
): Promise<string> {
  return (await askPage({ kind: 'message', title, message, buttons, defaultButton })) ?? '';
}

/** Asks for a line of text; null when the user cancelled. The page's own, so both front doors look alike. */
export function askText(title: string, initial = ''): Promise<string | null> {
  return askPage({ kind: 'input', title, initial });
}

/** A yes-or-no question in the page's message box. */
export async function askConfirm(message: string): Promise<boolean> {
  return (await askWithButtons('确认', message, ['确定', '取消'])) === '确定';
}

export function listenForDialogs(): () => void {
  return onEvent('penvara:dialog', (request) => {
    pendingDialogs.update((list) => [...list, request as DialogRequest]);
  });
}
