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
  const response = await fetch('api/call', {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', 'X-Penvara-Token': browserToken() },
    body,
  });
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

/** Starts receiving events; call once when the page starts. */
export function connectEvents(): void {
  const deliver = (event: { name: string; args: unknown[] }) => dispatchEvent(event.name, event.args ?? []);
  if (windowHandler()) {
    window.__penvaraEvent = deliver;
    return;
  }
  const source = new EventSource(`api/events?token=${browserToken()}`);
  source.onmessage = (message) => deliver(JSON.parse(message.data));
  eventsOpen = new Promise((settle) => {
    source.addEventListener('open', () => settle(), { once: true });
    source.addEventListener('error', () => settle(), { once: true });
  });
}
