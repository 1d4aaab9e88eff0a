// The shared interface state: every value more than one view needs. Views subscribe to these stores and
// change them only through the operations in the modules beside this one.
import type { FileEntry } from '../bridge/records';
import { store } from './store';

export type SidebarView = 'explorer' | 'search' | 'images' | 'cloud' | 'settings';

export interface UiSettings {
  fontSize: number;
  showPreview: boolean;
  showToc: boolean;
  sidebarWidth: number;
  showSidebar: boolean;
  docMode: boolean;
}

export interface TabRecord {
  path: string;
  name: string;
  content: string;
  modified: boolean;
  extension: string;
  source: 'local' | 'cloud';
  /** The cloud note's id as the notes service sent it (a number or a text). */
  noteId: string | number | null;
}

export interface P2TStatus {
  status?: string;
  port?: number;
}

export interface Toast {
  id: number;
  message: string;
  type: 'info' | 'success' | 'warning' | 'error';
}

export const defaultUiSettings: UiSettings = {
  fontSize: 14,
  showPreview: false,
  showToc: false,
  sidebarWidth: 260,
  showSidebar: true,
  docMode: false,
};

export const workspacePath = store('');
export const openTabs = store<TabRecord[]>([]);
export const activeTabPath = store('');
export const uiSettings = store<UiSettings>({ ...defaultUiSettings });
export const docModeFlag = store(false);
export const expandedFolders = store<Set<string>>(new Set());
export const sidebarView = store<SidebarView>('explorer');
export const p2tServiceState = store<P2TStatus>({ status: 'stopped', port: 8503 });
export const toastList = store<Toast[]>([]);
export const rootEntries = store<FileEntry[]>([]);
export const treeVersion = store(0);
/** The last listing of each folder; a plain map, not observed. */
export const dirCache = new Map<string, FileEntry[]>();

export function isServiceRunning(state: P2TStatus | null | undefined): boolean {
  return !!state?.status && state.status.toLowerCase() === 'running';
}

export function isServicePreparing(state: P2TStatus | null | undefined): boolean {
  const status = state?.status?.toLowerCase();
  return status === 'preparing' || status === 'installing';
}

/** Replaces the set of expanded folders with a changed copy. */
export function setExpanded(path: string, expanded: boolean): void {
  expandedFolders.update((set) => {
    const next = new Set(set);
    if (expanded) next.add(path);
    else next.delete(path);
    return next;
  });
}
