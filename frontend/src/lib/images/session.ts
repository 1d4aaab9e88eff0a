// Browser mode: every route needs this run's token, but an <img> request carries no custom header. The
// page trades its token once at start for an HttpOnly session cookie and a key that its image addresses
// carry; the route admits only both together, so the cookie, which every port of the host receives,
// opens nothing on its own. The window needs none (its custom scheme has no token).
import { browserToken } from '../bridge/transport';
import { setLocalFileKey } from './addresses';

let opened: Promise<void> = Promise.resolve();

/** The key of the session's reply, or nothing when it is not one. */
export async function sessionKeyOf(reply: Response): Promise<string | null> {
  if (!reply.ok) return null;
  const body: unknown = await reply.json().catch(() => null);
  const key = body && typeof body === 'object' ? (body as { key?: unknown }).key : null;
  return typeof key === 'string' && key ? key : null;
}

/** Starts the image session; call once when the page starts. Failures leave images unloadable, no more. */
export function openImageSession(): void {
  const token = browserToken();
  if (!token) return;
  opened = fetch('api/session', { method: 'POST', headers: { 'X-Penvara-Token': token } })
    .then(sessionKeyOf)
    .then(
      (key) => {
        if (key) setLocalFileKey(key);
      },
      () => undefined,
    );
}

/** Settles once the session is in place (or its request failed). */
export function imageSessionOpened(): Promise<void> {
  return opened;
}
