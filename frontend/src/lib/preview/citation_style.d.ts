// The citation style and locales the build lays into the page.
declare module 'virtual:citation-style' {
  export const style: string;
  export const locales: Record<string, string>;
}
declare module 'citeproc';
