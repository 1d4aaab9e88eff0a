export function katexSheet(): string;
