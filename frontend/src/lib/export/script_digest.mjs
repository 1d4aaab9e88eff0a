// The digest a content policy pins a script with, from Node's own crypto: the page tests also run on
// Node 18, which has no global WebCrypto.
import { createHash } from 'node:crypto';

export const scriptDigest = (text) => `sha256-${createHash('sha256').update(text).digest('base64')}`;
