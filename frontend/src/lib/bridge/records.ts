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
