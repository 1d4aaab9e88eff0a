// The shapes of the records the backend sends; the binding modules import them from here.

/** One entry of a folder listing. */
export interface FileEntry {
  name: string;
  /** The listed folder joined with the name, using the backend's separator. */
  path: string;
  isDir: boolean;
  size: number;
  /** Local time, RFC 3339 with whole seconds. */
  modTime: string;
  /** Files only: lower-cased, dot included; "" for folders and names without a dot. */
  extension: string;
}

/** The settings record. */
export interface PenvaraConfig {
  lastWorkspace: string;
  fontSize: number;
  showPreview: boolean;
  showToc: boolean;
  sidebarWidth: number;
  docMode: boolean;
}

/** The recognition service's status: "Stopped", "Preparing", "Installing" or "Running", and its port. */
export interface P2TStatus {
  status: string;
  port: number;
}

/** How a full-text search runs; every field may be left out. */
export interface TextSearchOptions {
  caseSensitive?: boolean;
  wholeWord?: boolean;
  /** The query is an RE2 expression rather than plain text. */
  regex?: boolean;
  /** The most hits wanted (1 to 10000; 2000 when left out). */
  limit?: number;
  /** The page's name for the search, carried back by each "text-search-results" event. */
  searchId?: string;
}

/** One choice of a file dialog's file types: the name shown and the patterns it admits ("*.docx"). */
export interface FileFilter {
  name: string;
  patterns: string[];
}

/** What a file dialog starts with; every field may be left out. */
export interface FileDialogPreset {
  /** Where it starts; left out: the workspace, else the home folder. */
  folder?: string;
  /** The file name a save dialog proposes. */
  name?: string;
  filters?: FileFilter[];
}

/** One hit: positions in UTF-16 code units within the line, as the editor counts them. */
export interface TextHit {
  /** Counted from 1. */
  line: number;
  column: number;
  length: number;
  /** The line, or the part of a long line around the hit. */
  text: string;
  /** Where `text` starts in the line. */
  textColumn: number;
}

/** A batch's record for one file: its path and all its hits. */
export interface FileHits {
  path: string;
  hits: TextHit[];
}

/** The totals of a full-text search, the answer to SearchText. */
export interface TextSearchSummary {
  hits: number;
  /** Files with hits. */
  files: number;
  /** Files read and searched. */
  searched: number;
  skipped: { unreadable: number; notText: number; tooLarge: number };
  limitReached: boolean;
  cancelled: boolean;
}

/** A finished conversion: the DOCX path written or the HTML page, and the converter's warnings in plain words. */
export interface ConversionReport {
  output: string;
  warnings: string[];
}
