// basE91 with its standard alphabet: 13 or 14 bits per pair of characters, so about 23 % longer than
// the bytes it carries. Decoding skips characters outside the alphabet.
const ALPHABET = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789!#$%&()*+,./:;<=>?@[]^_`{|}~"';

const ENCODE = Uint8Array.from(ALPHABET, (c) => c.charCodeAt(0));
const DECODE = new Int16Array(128).fill(-1);
for (let i = 0; i < ALPHABET.length; i++) DECODE[ALPHABET.charCodeAt(i)] = i;

export function base91Encode(bytes: Uint8Array): string {
  // Written as ASCII codes and turned into a string once: far faster than joining characters.
  const out = new Uint8Array(Math.ceil((bytes.length * 16) / 13) + 2);
  let length = 0;
  let bits = 0;
  let count = 0;
  for (let i = 0; i < bytes.length; i++) {
    bits |= bytes[i] << count;
    count += 8;
    if (count > 13) {
      // 13 bits suffice when their value leaves room for the pair's top; else take 14.
      let value = bits & 8191;
      if (value > 88) {
        bits >>>= 13;
        count -= 13;
      } else {
        value = bits & 16383;
        bits >>>= 14;
        count -= 14;
      }
      out[length++] = ENCODE[value % 91];
      out[length++] = ENCODE[(value / 91) | 0];
    }
  }
  if (count > 0) {
    out[length++] = ENCODE[bits % 91];
    if (count > 7 || bits > 90) out[length++] = ENCODE[(bits / 91) | 0];
  }
  return new TextDecoder().decode(out.subarray(0, length));
}

export function base91Decode(text: string): Uint8Array {
  const out = new Uint8Array(Math.ceil((text.length * 14) / 16) + 1);
  let length = 0;
  let value = -1;
  let bits = 0;
  let count = 0;
  for (let i = 0; i < text.length; i++) {
    const code = text.charCodeAt(i);
    const digit = code < 128 ? DECODE[code] : -1;
    if (digit < 0) continue;
    if (value < 0) {
      value = digit;
      continue;
    }
    value += digit * 91;
    bits |= value << count;
    count += (value & 8191) > 88 ? 13 : 14;
    do {
      out[length++] = bits & 255;
      bits >>>= 8;
      count -= 8;
    } while (count > 7);
    value = -1;
  }
  if (value >= 0) out[length++] = (bits | (value << count)) & 255;
  return out.subarray(0, length);
}
