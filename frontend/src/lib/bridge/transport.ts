// The page's side of the bridge. In the window, calls go through the web view's message handler and
// events arrive through window.__penvaraEvent; in browser mode, calls are POSTed to /api/call with this
// run's token (read from the address's fragment) and events arrive as Server-Sent Events.

import { store } from '../stores/store';

type EventListener = (...args: unknown[]) => void;

interface Reply {
  result?: unknown;
  error?: string;
}

interface MessageHandler {
  postMessage(message: string): Promise<string>;
}

declare global {
  interface Window {
    webkit?: { messageHandlers?: { penvara?: MessageHandler } };
    __penvaraEvent?: (event: { name: string; args: unknown[] }) => void;
  }
}

/** A failed backend call; its message is exactly the backend's error text. */
export class BridgeError extends Error {
  constructor(message: string) {
    super(message);
    this.name = 'BridgeError';
  }
}

/** What a call fails with when the program behind browser mode does not answer at all. */
export const NO_PROGRAM = '与 Penvara 的连接已断开';

const listeners = new Map<string, Set<EventListener>>();

/** Set once browser mode refused a call: the page was opened without this run's token. */
export const bridgeRefused = store(false);

function windowHandler(): MessageHandler | undefined {
  return typeof window === 'undefined' ? undefined : window.webkit?.messageHandlers?.penvara;
}

/** This run's browser-mode token, from "#token=..." in the address. */
export function browserToken(): string {
  const match = /(?:^#|&)token=([0-9a-f]+)/.exec(typeof location === 'undefined' ? '' : location.hash);
  return match ? match[1] : '';
}

function settle(reply: Reply): unknown {
  if (typeof reply.error === 'string') throw new BridgeError(reply.error);
  return reply.result ?? null;
}

async function send(body: string): Promise<Reply> {
  const handler = windowHandler();
  if (handler) return JSON.parse(await handler.postMessage(body)) as Reply;
  let response: Response;
  try {
    response = await fetch('api/call', {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', 'X-Penvara-Token': browserToken() },
      body,
    });
  } catch {
    // Nothing answered: the program is not running (the browser's own text would be "Failed to fetch").
    throw new BridgeError(NO_PROGRAM);
  }
  if (response.status === 403) bridgeRefused.set(true);
  if (!response.ok) throw new BridgeError(`bridge refused the call: HTTP ${response.status}`);
  return (await response.json()) as Reply;
}

/** Calls a bound method by its full name; rejects with a BridgeError carrying the method's error text. */
export async function call(method: string, args: unknown[]): Promise<unknown> {
  return settle(await send(JSON.stringify({ method, args })));
}

/** Delivers an event to every listener of its name. */
export function dispatchEvent(name: string, args: unknown[]): void {
  for (const listener of [...(listeners.get(name) ?? [])]) listener(...args);
}

/** Subscribes to an event; the returned function ends the subscription. */
export function onEvent(name: string, listener: EventListener): () => void {
  let set = listeners.get(name);
  if (!set) listeners.set(name, (set = new Set()));
  set.add(listener);
  return () => set.delete(listener);
}

/** Answers a dialog the backend asked the page to show (browser mode only). */
export async function answerDialog(id: number, value: string): Promise<void> {
  await fetch('api/dialog', {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', 'X-Penvara-Token': browserToken() },
    body: JSON.stringify({ id, value }),
  });
}

let eventsOpen: Promise<void> = Promise.resolve();

/**
 * Settles once the backend can reach the page with events: at once in the window, when the event stream
 * has opened (or failed) in browser mode. The backend's dialogs travel as events there, so a call that may
 * show one right at start must wait for this or the backend finds no page to ask.
 */
export function eventsConnected(): Promise<void> {
  return eventsOpen;
}

/**
 * Browser mode's event stream: "lost" once it dropped, which means the program stopped or restarted (a
 * restarted program has a new token, so the old stream never comes back by itself).
 */
export const eventStream = store<'connecting' | 'open' | 'lost'>('connecting');

let source: EventSource | null = null;
const deliver = (event: { name: string; args: unknown[] }) => dispatchEvent(event.name, event.args ?? []);

/** Opens the stream with the address's token; settles true once it is open, false when it failed. */
function openStream(): Promise<boolean> {
  source?.close();
  const stream = new EventSource(`api/events?token=${browserToken()}`);
  source = stream;
  eventStream.set('connecting');
  stream.onmessage = (message) => deliver(JSON.parse(message.data));
  return new Promise((settle) => {
    stream.onopen = () => {
      eventStream.set('open');
      settle(true);
    };
    // No retries of the browser's own: the user is told at once and chooses when to try again.
    stream.onerror = () => {
      stream.close();
      if (source === stream) eventStream.set('lost');
      settle(false);
    };
  });
}

/** Tries the event stream again (the banner's button); true when it is back. */
export function reconnectEvents(): Promise<boolean> {
  return openStream();
}

const tokenListeners = new Set<() => void>();

/** Runs the listener whenever a new token is opened in this tab (a restarted program's new address). */
export function onTokenChange(listener: () => void): void {
  tokenListeners.add(listener);
}

/** Starts receiving events; call once when the page starts. */
export function connectEvents(): void {
  if (windowHandler()) {
    window.__penvaraEvent = deliver;
    eventStream.set('open');
    return;
  }
  eventsOpen = openStream().then(() => undefined);
  // Opening the newly printed address in this tab changes only the fragment: no reload, so the page takes
  // the new token itself. The tabs and their edits stay.
  let token = browserToken();
  window.addEventListener('hashchange', () => {
    if (browserToken() === token) return;
    token = browserToken();
    bridgeRefused.set(false);
    eventsOpen = openStream().then(() => undefined);
    for (const listener of tokenListeners) listener();
  });
}
