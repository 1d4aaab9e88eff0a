// The headings a piece of raw HTML opens (<h1> … <h6>), as the browser draws them in the preview: their
// level, plain text and place. Comments hide what they hold.
const OPEN = /<h([1-6])(?=[\s/>])[^>]*>/gi;
const COMMENT = /<!--[\s\S]*?(?:-->|$)/g;
const TAG = /<[^>]*>/g;
// A heading ends at its closing tag, or where the next heading opens (the browser closes it there).
const HEADING_END = /<\/?h[1-6](?=[\s/>])/i;
const ENTITY = /&(?:#(\d+)|#x([0-9a-f]+)|([a-z]+));/gi;
const NAMED: Record<string, string> = { amp: '&', lt: '<', gt: '>', quot: '"', apos: "'", nbsp: ' ' };

export interface HtmlHeading {
  level: number;
  text: string;
  /** Where the heading's content starts in the HTML. */
  at: number;
  /** Its line, counted from the HTML's first. */
  line: number;
}

function decode(text: string): string {
  return text.replace(ENTITY, (whole, dec?: string, hex?: string, name?: string) => {
    if (name) return NAMED[name.toLowerCase()] ?? whole;
    const code = dec ? Number(dec) : parseInt(hex!, 16);
    return code > 0 && code <= 0x10ffff ? String.fromCodePoint(code) : whole;
  });
}

/** Plain text of HTML: tags dropped, entities read, white space made single. */
function plainText(html: string): string {
  return decode(html.replace(TAG, '')).replace(/\s+/g, ' ').trim();
}

/**
 * The headings opened in html. A heading not closed in it runs on into `after`, the source that follows
 * an open tag written inline.
 */
export function htmlHeadings(html: string, after = ''): HtmlHeading[] {
  const visible = html.replace(COMMENT, (comment) => ' '.repeat(comment.length));
  const found: HtmlHeading[] = [];
  for (const open of visible.matchAll(OPEN)) {
    const at = open.index + open[0].length;
    const rest = visible.slice(at) + after;
    const close = rest.search(HEADING_END);
    const line = html.slice(0, open.index).split('\n').length - 1;
    found.push({ level: Number(open[1]), text: plainText(close < 0 ? rest : rest.slice(0, close)), at, line });
  }
  return found;
}
