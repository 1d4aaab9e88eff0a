// BibTeX's grouping braces and the backslash of an escaped character are mark-up, not text:
// "The {TeX}book" reads "The TeXbook".
export function plainBibText(value: string): string {
  return value
    .replace(/\\([{}&%$#_])/g, '$1')
    .replace(/[{}]/g, '')
    .replace(/\s+/g, ' ')
    .trim();
}
