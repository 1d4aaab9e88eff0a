// How a note's text travels and is stored: UTF-8, zlib deflate, basE91. Text stored plainly (by the
// fallback, or by another client) is read back as it stands.
import { deflate, inflate } from 'pako';
import { base91Decode, base91Encode } from './base91';

const utf8 = new TextEncoder();

export async function encodeNoteContent(text: string): Promise<string> {
  if (text === '') return '';
  try {
    return base91Encode(deflate(utf8.encode(text)));
  } catch (error) {
    console.error('Compression failed:', error);
    return text;
  }
}

export async function decodeNoteContent(stored: string): Promise<string> {
  if (!stored) return '';
  try {
    // inflate takes zlib and, from its header, gzip streams too.
    const bytes = inflate(base91Decode(stored));
    // A stream cut short ends without an error and without a result.
    if (!(bytes instanceof Uint8Array)) return stored;
    return new TextDecoder('utf-8').decode(bytes);
  } catch {
    return stored;
  }
}
