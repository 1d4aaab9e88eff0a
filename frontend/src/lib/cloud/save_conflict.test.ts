import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { KEEP_BOTH, KEEP_MINE, TAKE_THEIRS } from './save_conflict';
import { startStandIn, type StandIn } from './stand_in_service.mjs';

let service: StandIn;

beforeAll(async () => {
  service = await startStandIn();
});
afterAll(() => service.close());

const stale = { status: 409, body: '{"error":"the note was changed elsewhere since it was opened","revision":2}' };
const saved = (revision: number) => ({ status: 200, body: JSON.stringify({ ok: true, revision }) });

// Note 5 opened at revision 1; another device saved revision 2 ("theirs") since.
async function openedNote(answer: string) {
  vi.resetModules();
  const api = await import('./api');
  api.setNotesServiceAddress(service.address);
  const client = await import('./client');
  const codec = await import('./content_codec');
  const conflict = await import('./save_conflict');
  conflict.conflictQuestion.ask = vi.fn(async () => answer);
  service.replies = {
    'GET /cfapi/notes/5/content': [
      { status: 200, body: JSON.stringify({ content: await codec.encodeNoteContent('base'), revision: 1 }) },
      { status: 200, body: JSON.stringify({ content: await codec.encodeNoteContent('theirs'), revision: 2 }) },
    ],
    'PUT /cfapi/notes/5/save': [stale, saved(3)],
    'POST /cfapi/notes': { status: 201, body: '{"id":9}' },
    'GET /cfapi/notes': { status: 200, body: '[]' },
    'PUT /cfapi/notes/9/save': saved(2),
  };
  service.asked = [];
  service.received = [];
  expect(await client.loadCloudNote(5)).toBe('base');
  return { conflict, codec };
}

function saves() {
  return service.received.filter((r) => r.line.endsWith('/save')).map((r) => ({ line: r.line, ...JSON.parse(r.body) }));
}

describe('a save on top of a stale revision', () => {
  beforeEach(() => {
    service.replies = {};
  });

  it('keeps mine: saves again on top of the revision the service reported', async () => {
    const { conflict, codec } = await openedNote(KEEP_MINE);
    expect(await conflict.saveCloudText(5, 'n', 'mine')).toEqual({ kind: 'saved' });
    const sent = saves();
    expect(sent.map((s) => [s.line, s.base_revision])).toEqual([
      ['PUT /cfapi/notes/5/save', 1],
      ['PUT /cfapi/notes/5/save', 2],
    ]);
    expect(await codec.decodeNoteContent(sent[1].content)).toBe('mine');
  });

  it('takes theirs: the tab gets the service text and nothing more is saved', async () => {
    const { conflict } = await openedNote(TAKE_THEIRS);
    expect(await conflict.saveCloudText(5, 'n', 'mine')).toEqual({
      kind: 'replaced',
      text: 'theirs',
      note: '已载入云端的内容',
    });
    expect(saves()).toHaveLength(1);
  });

  it('keeps both: mine goes to a new note beside it, the tab gets theirs', async () => {
    const { conflict, codec } = await openedNote(KEEP_BOTH);
    const outcome = await conflict.saveCloudText(5, 'n', 'mine');
    expect(outcome).toMatchObject({ kind: 'replaced', text: 'theirs' });
    const sent = saves();
    expect(sent.map((s) => [s.line, s.title, s.base_revision])).toEqual([
      ['PUT /cfapi/notes/5/save', 'n', 1],
      ['PUT /cfapi/notes/9/save', 'n（本机）', 1],
    ]);
    expect(await codec.decodeNoteContent(sent[1].content)).toBe('mine');
  });

  it('cancelled: nothing is saved or replaced', async () => {
    const { conflict } = await openedNote('取消');
    expect(await conflict.saveCloudText(5, 'n', 'mine')).toEqual({ kind: 'kept' });
    expect(saves()).toHaveLength(1);
    expect(conflict.conflictQuestion.ask).toHaveBeenCalledTimes(1);
  });
});
