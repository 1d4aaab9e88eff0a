export function installedDoc(path: string): boolean;
export function readInstalledDoc(path: string): string;
export function throughPandoc(markdown: string): string;
