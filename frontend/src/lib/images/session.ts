// Browser mode: every route needs this run's token, but an <img> request carries no custom header. The
// page trades its token once at start for an HttpOnly session cookie that admits it to the local-file
// route only. The window needs none (its custom scheme has no token).
import { browserToken } from '../bridge/transport';

let opened: Promise<void> = Promise.resolve();

/** Starts the image session; call once when the page starts. Failures leave images unloadable, no more. */
export function openImageSession(): void {
  const token = browserToken();
  if (!token) return;
  opened = fetch('api/session', { method: 'POST', headers: { 'X-Penvara-Token': token } }).then(
    () => undefined,
    () => undefined,
  );
}

/** Settles once the session cookie is in place (or its request failed). */
export function imageSessionOpened(): Promise<void> {
  return opened;
}
