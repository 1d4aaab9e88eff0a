export const PAPER_DIR: string;
export const FILTER: string;
export function filterBuilt(): boolean;
export function readPaper(): string;
export function convertPaper(): string;
