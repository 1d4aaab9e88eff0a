#!/usr/bin/env node
// Prints how fast the page encodes and decodes a 1 MB cloud note; not a test, nothing is compared against
// a limit.   node tools/measure/cloud_codec.mjs [--runs 15] [--json]
// Bundles frontend/src/lib/cloud/bench.ts with Vite and runs it in Debian's Chromium: the whole encoding
// (UTF-8, deflate, basE91) and decoding, beside deflate, inflate and basE91 alone.
import { runPageBench } from "./page_bench.mjs";
import { parseOptions } from "./options.mjs";

const options = parseOptions({ runs: 15 });
const r = await runPageBench("frontend/src/lib/cloud/bench.ts", "CloudCodecBench", options.runs);
if (options.json) console.log(JSON.stringify(r, null, 2));
else {
  const ms = (v) => `${v.toFixed(1)} ms`;
  const rate = (v) => `${(r.textBytes / 1048576 / (v / 1000)).toFixed(1)} MiB/s`;
  console.log(
    `${r.textBytes} bytes of note text -> ${r.compressedBytes} compressed -> ${r.storedCharacters} stored characters; median of ${r.runs} runs`,
  );
  console.log(
    `  encode ${ms(r.encodeMs)} (${rate(r.encodeMs)}), deflate alone ${ms(r.deflateMs)}, basE91 alone ${ms(r.base91EncodeMs)}`,
  );
  console.log(
    `  decode ${ms(r.decodeMs)} (${rate(r.decodeMs)}), inflate alone ${ms(r.inflateMs)}, basE91 alone ${ms(r.base91DecodeMs)}`,
  );
  console.log(r.userAgent);
}
