// The notes service's JSON API. Every request carries the service's cookies, so the login travels as one.

export interface CloudNote {
  id: number | string;
  title: string;
  type: string;
  parent_id: number | string | null;
  updated_at: string;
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

export async function apiRequest(path: string, options: RequestOptions = {}): Promise<unknown> {
  const response = await fetch(`${serviceAddress}/cfapi${path}`, {
    method: options.method ?? 'GET',
    body: options.body,
    credentials: 'include',
    headers: { 'Content-Type': 'application/json', ...options.headers },
  });
  const reply = parseReply(await response.text());
  if (!response.ok) {
    const message =
      reply && typeof reply === 'object' && 'error' in reply ? String((reply as { error: unknown }).error) : '';
    throw new Error(message || `HTTP ${response.status}`);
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
  await api.post('/login', { username, password, captcha_token: captchaToken, captcha_code: captchaCode });
}

export async function logout(): Promise<void> {
  await api.post('/logout', {});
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

export async function getNoteContent(id: NoteId): Promise<string> {
  const reply = (await api.get(`/notes/${id}/content`)) as { content?: string } | null;
  return reply?.content ?? '';
}

export async function saveNote(id: NoteId, title: string, content: string): Promise<void> {
  await api.put(`/notes/${id}/save`, { title, content });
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
