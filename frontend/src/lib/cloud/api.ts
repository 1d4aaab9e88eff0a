// The notes service's JSON API. Every request carries the service's cookies and the session's secret:
// cookies do not tell ports apart, so a page on another local port would send the cookie too, but only
// this page's origin holds the secret (kept in its own storage, which is per origin, port included).

import { store } from '../stores/store';
import { serviceTextInChinese, unreachableText } from './service_texts';

export interface CloudNote {
  id: number | string;
  title: string;
  type: string;
  parent_id: number | string | null;
  updated_at: string;
  revision?: number;
  hasDraft?: boolean;
  [key: string]: unknown;
}

export interface CloudUser {
  username: string;
  [key: string]: unknown;
}

export type NoteId = CloudNote['id'];

let serviceAddress = 'http://127.0.0.1:10752';

/** The service's base address, as the backend reports it for this run. */
export function setNotesServiceAddress(address: string): void {
  if (address) serviceAddress = address.replace(/\/+$/, '');
}

const SECRET_HEADER = 'X-Notes-Secret';
let secretInMemory: string | null = null;

const secretKey = () => `penvara.notes.secret ${serviceAddress}`;

function sessionSecret(): string | null {
  try {
    return localStorage.getItem(secretKey()) ?? secretInMemory;
  } catch {
    return secretInMemory;
  }
}

/** Keeps (or with null forgets) the secret the service gave this page's session at login. */
export function setSessionSecret(secret: string | null): void {
  secretInMemory = secret;
  try {
    if (secret) localStorage.setItem(secretKey(), secret);
    else localStorage.removeItem(secretKey());
  } catch {
    // No storage (a private window): the secret lasts as long as the page.
  }
}

/** A refusal of the service: its status, and its reply (a conflict's reply names the current revision). */
export class ServiceError extends Error {
  constructor(
    message: string,
    readonly status: number,
    readonly reply: unknown,
  ) {
    super(message);
  }
}

/** The status the service answers when a user's notes would pass their quota. */
const QUOTA_REACHED = 507;

export interface RequestOptions {
  method?: string;
  body?: string;
  headers?: Record<string, string>;
}

function parseReply(text: string): unknown {
  if (text === '') return null;
  try {
    return JSON.parse(text);
  } catch {
    return text;
  }
}

function secretHeader(): Record<string, string> {
  const secret = sessionSecret();
  return secret ? { [SECRET_HEADER]: secret } : {};
}

/** Why the service could not be reached at the last request; "" once it answers. */
export const serviceUnreachable = store('');

async function send(path: string, options: RequestOptions): Promise<Response> {
  try {
    const response = await fetch(`${serviceAddress}/cfapi${path}`, {
      method: options.method ?? 'GET',
      body: options.body,
      credentials: 'include',
      headers: { 'Content-Type': 'application/json', ...secretHeader(), ...options.headers },
    });
    serviceUnreachable.set('');
    return response;
  } catch {
    // The browser gives no reason ("Failed to fetch"); what the user can act on is which address failed.
    const text = unreachableText(serviceAddress);
    serviceUnreachable.set(text);
    throw new ServiceError(text, 0, null);
  }
}

export async function apiRequest(path: string, options: RequestOptions = {}): Promise<unknown> {
  const response = await send(path, options);
  const reply = parseReply(await response.text());
  if (!response.ok) {
    const text =
      reply && typeof reply === 'object' && 'error' in reply ? String((reply as { error: unknown }).error) : '';
    const message = serviceTextInChinese(text) || `HTTP ${response.status}`;
    throw new ServiceError(
      response.status === QUOTA_REACHED ? `云端空间已满（${message}）` : message,
      response.status,
      reply,
    );
  }
  return reply;
}

export const api = {
  get: (path: string) => apiRequest(path),
  post: (path: string, body: unknown) => apiRequest(path, { method: 'POST', body: JSON.stringify(body) }),
  put: (path: string, body: unknown) => apiRequest(path, { method: 'PUT', body: JSON.stringify(body) }),
  del: (path: string) => apiRequest(path, { method: 'DELETE' }),
};

export interface Captcha {
  token: string;
  svg: string;
}

export const getCaptcha = () => api.get('/captcha') as Promise<Captcha>;

export async function login(username: string, password: string, captchaToken: string, captchaCode: string) {
  const reply = (await api.post('/login', {
    username,
    password,
    captcha_token: captchaToken,
    captcha_code: captchaCode,
  })) as { secret?: string } | null;
  setSessionSecret(reply?.secret ?? null);
}

export async function logout(): Promise<void> {
  try {
    await api.post('/logout', {});
  } finally {
    setSessionSecret(null);
  }
}

/** The logged-in user, or null on an empty reply; a failure is passed on (callers decide what it means). */
export async function getMe(): Promise<CloudUser | null> {
  const me = await api.get('/me');
  return me && typeof me === 'object' ? (me as CloudUser) : null;
}

export async function listNotes(): Promise<CloudNote[]> {
  return ((await api.get('/notes')) as CloudNote[] | null) ?? [];
}

export async function createNote(title: string, type = 'note', parentId: NoteId | null = null): Promise<NoteId> {
  const reply = (await api.post('/notes', { title, type, parent_id: parentId })) as { id: NoteId };
  return reply.id;
}

/** A note's stored text and the revision it belongs to: a save names the revision its text was based on. */
export interface NoteText {
  content: string;
  revision: number;
}

export async function getNoteContent(id: NoteId): Promise<NoteText> {
  const reply = (await api.get(`/notes/${id}/content`)) as Partial<NoteText> | null;
  return { content: reply?.content ?? '', revision: reply?.revision ?? 0 };
}

/** Saves on top of `baseRevision`; the new revision. A newer save from elsewhere is a ServiceError 409. */
export async function saveNote(id: NoteId, title: string, content: string, baseRevision: number): Promise<number> {
  const reply = (await api.put(`/notes/${id}/save`, { title, content, base_revision: baseRevision })) as {
    revision?: number;
  } | null;
  return reply?.revision ?? 0;
}

export async function renameNote(id: NoteId, title: string): Promise<void> {
  await api.put(`/notes/${id}/title`, { title });
}

export async function deleteNote(id: NoteId): Promise<void> {
  await api.del(`/notes/${id}`);
}

export async function moveNote(id: NoteId, parentId: NoteId | null): Promise<void> {
  await api.put(`/notes/${id}/move`, { parent_id: parentId });
}
