// Note encoding measurement, bundled on its own and run in Chromium by tools/measure/cloud_codec.mjs (the
// page never loads it): encoding and decoding a 1 MB note, and how much of it the compression and basE91 alone take.
import { deflate, inflate } from 'pako';
import { base91Decode, base91Encode } from './base91';
import { decodeNoteContent, encodeNoteContent } from './content_codec';

/** About a megabyte of note text: Markdown lines in English and Chinese with numbers that vary. */
function noteOf(bytes: number): string {
  const lines: string[] = [];
  let size = 0;
  for (let i = 0; size < bytes; i++) {
    const line =
      i % 7 === 0
        ? `## 第 ${i} 节：实验记录 ${(i * 7919) % 10007}`
        : `Line ${i}: measured ${((i * 2654435761) % 100000) / 100} units, see [ref ${i % 97}](https://example.org/${i}) 以及公式 $x_${i}$。`;
    lines.push(line);
    size += new TextEncoder().encode(line).length + 1;
  }
  return lines.join('\n');
}

async function medianMs(runs: number, work: () => unknown): Promise<number> {
  const times: number[] = [];
  for (let i = 0; i < runs + 2; i++) {
    const start = performance.now();
    await work();
    if (i >= 2) times.push(performance.now() - start);
  }
  times.sort((a, b) => a - b);
  return times[Math.floor(times.length / 2)];
}

export async function run(runs: number) {
  const text = noteOf(1 << 20);
  const bytes = new TextEncoder().encode(text);
  const stored = await encodeNoteContent(text);
  const compressed = deflate(bytes);
  return {
    runs,
    textBytes: bytes.length,
    storedCharacters: stored.length,
    compressedBytes: compressed.length,
    encodeMs: await medianMs(runs, () => encodeNoteContent(text)),
    decodeMs: await medianMs(runs, () => decodeNoteContent(stored)),
    deflateMs: await medianMs(runs, () => deflate(bytes)),
    inflateMs: await medianMs(runs, () => inflate(compressed)),
    base91EncodeMs: await medianMs(runs, () => base91Encode(compressed)),
    base91DecodeMs: await medianMs(runs, () => base91Decode(stored)),
    userAgent: navigator.userAgent,
  };
}
