// The shell's part in the cloud login: showing the dialog, recording its result, ending a login.
import type { CloudUser } from '../cloud/api';
import { cloudLogout, reloadCloudNotes, setCloudUser } from '../cloud/client';
import { store } from '../stores/store';

export const loginDialogShown = store(false);

export const showCloudLogin = () => loginDialogShown.set(true);
export const hideCloudLogin = () => loginDialogShown.set(false);

export async function finishCloudLogin(user: CloudUser | null): Promise<void> {
  setCloudUser(user);
  hideCloudLogin();
  await reloadCloudNotes();
}

export async function endCloudLogin(): Promise<void> {
  await cloudLogout();
  hideCloudLogin();
}
