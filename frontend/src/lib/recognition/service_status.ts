// The recognition service's status as the page keeps it: asked for, never pushed by the backend.
import { GetP2TStatus, StartP2T, StopP2T } from '../bindings/python';
import { p2tServiceState, type P2TStatus } from '../stores/app_state';

export const P2T_PYTHON_VERSION = '3.13.7';
export const P2T_PORT = 8503;

/** The backend's status, or null when the call fails or gives nothing. */
export async function fetchServiceStatus(): Promise<P2TStatus | null> {
  try {
    return (await GetP2TStatus()) || null;
  } catch {
    return null;
  }
}

/** Sets the store to the backend's status; keeps the last known one when there is none. */
export async function refreshServiceStatus(): Promise<void> {
  const status = await fetchServiceStatus();
  if (status) p2tServiceState.set(status);
}

export function startService(): Promise<P2TStatus> {
  return StartP2T(P2T_PYTHON_VERSION, P2T_PORT);
}

export function stopService(): Promise<void> {
  return StopP2T();
}
