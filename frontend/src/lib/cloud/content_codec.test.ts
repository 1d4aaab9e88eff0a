import { gzip, deflate } from 'pako';
import { describe, expect, it } from 'vitest';
import { base91Decode, base91Encode } from './base91';
import { decodeNoteContent, encodeNoteContent } from './content_codec';

const bytes = (s: string) => new TextEncoder().encode(s);

describe('basE91', () => {
  // Vectors of the published reference implementation.
  it.each([
    ['test', 'fPNKd'],
    ['Hello World!', '>OwJh>Io0Tv!8PE'],
    ['May a moody baby doom a yam?\n', '8D9Kc)=/2$WzeFui#G9Km+<{VT2u9MZil}[A'],
    ['', ''],
  ])('%j encodes as %j and back', (plain, encoded) => {
    expect(base91Encode(bytes(plain))).toBe(encoded);
    expect(new TextDecoder().decode(base91Decode(encoded))).toBe(plain);
  });

  it('carries arbitrary bytes, and decoding skips characters outside the alphabet', () => {
    const raw = new Uint8Array([0xfe, 0x03, 0x00, 0x57, 0xa9, 0xbc]);
    expect(base91Encode(raw)).toBe('VLv(GdNE');
    expect(base91Decode('VLv( Gd\nNE')).toEqual(raw);
    const all = Uint8Array.from({ length: 4096 }, (_, i) => (i * 7919) & 255);
    expect(base91Decode(base91Encode(all))).toEqual(all);
  });
});

describe('note content', () => {
  const megabyte = Array.from({ length: 40000 }, (_, i) => `第${i}行 line ${i * 31}\n`)
    .join('')
    .slice(0, 1 << 20);

  it.each([
    ['empty', ''],
    ['ASCII', '# Title\n\nSome *text* with $x^2$.'],
    ['Chinese', '云端笔记：中文内容，带标点。'],
    ['emoji', 'notes 📝✨ with 👩‍💻 joiners'],
    ['1 MB', megabyte],
  ])('%s text comes back unchanged', async (_, text) => {
    const stored = await encodeNoteContent(text);
    if (text) expect(stored).not.toBe(text);
    expect(await decodeNoteContent(stored)).toBe(text);
  });

  it('stores empty text as empty text', async () => {
    expect(await encodeNoteContent('')).toBe('');
    expect(await decodeNoteContent('')).toBe('');
  });

  it('reads plain Markdown as it is stored', async () => {
    for (const plain of ['# Heading\n\n- a list\n- of things', 'short', '中文 Markdown **粗体**', 'fPNKd']) {
      expect(await decodeNoteContent(plain)).toBe(plain);
    }
  });

  it('accepts gzip streams and turns broken UTF-8 into replacement characters', async () => {
    expect(await decodeNoteContent(base91Encode(gzip(bytes('gzipped 文本'))))).toBe('gzipped 文本');
    const broken = deflate(new Uint8Array([0x61, 0xff, 0x62]));
    expect(await decodeNoteContent(base91Encode(broken))).toBe('a\uFFFDb');
  });
});
