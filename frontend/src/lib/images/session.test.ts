import { describe, expect, test } from 'vitest';
import { sessionKeyOf } from './session';

describe('sessionKeyOf', () => {
  test.each([
    ['a key', new Response('{"key":"ab12"}', { status: 200 }), 'ab12'],
    ['a refusal', new Response('{"key":"ab12"}', { status: 403 }), null],
    ['text that is not JSON', new Response('forbidden', { status: 200 }), null],
    ['a key that is not text', new Response('{"key":12}', { status: 200 }), null],
    ['an empty key', new Response('{"key":""}', { status: 200 }), null],
    ['no body', new Response(null, { status: 204 }), null],
  ])('%s', async (_, reply, expected) => {
    expect(await sessionKeyOf(reply)).toBe(expected);
  });
});
