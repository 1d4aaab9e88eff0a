// Addresses of images as the page loads them. Filled in by the local-file route work; until then the
// address is used as written.
export function pageImageUrl(address: string): string {
  return address;
}
