// The questions actions ask the user: the page's own dialogs in both front doors (a test may replace them).
import { askConfirm, askText } from './page_dialogs';

export const ask = {
  prompt: (message: string, initial = ''): Promise<string | null> => askText(message, initial),
  confirm: (message: string): Promise<boolean> => askConfirm(message),
};
