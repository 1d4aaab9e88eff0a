import { beforeEach, describe, expect, it, vi } from 'vitest';

const backend = vi.hoisted(() => ({
  LoadConfig: vi.fn(),
  GetWorkspace: vi.fn(),
  OpenFolder: vi.fn(),
}));
const events = vi.hoisted(() => ({ open: () => {}, eventsConnected: vi.fn() }));
vi.mock('../bindings/filemanager', () => backend);
vi.mock('../bridge/transport', () => ({ eventsConnected: events.eventsConnected }));
vi.mock('./remembered_tabs', () => ({ restoreTabs: vi.fn(), rememberTabs: vi.fn() }));

import { docModeFlag, uiSettings, workspacePath } from '../stores/app_state';
import { startPage } from './startup';

const config = { lastWorkspace: '', fontSize: 0, showPreview: true, showToc: false, sidebarWidth: 0, docMode: true };

beforeEach(() => {
  vi.clearAllMocks();
  workspacePath.set('');
  events.eventsConnected.mockImplementation(() => new Promise<void>((resolve) => (events.open = resolve)));
});

describe('startPage', () => {
  it('asks for a folder only once the backend can reach the page with its dialog', async () => {
    backend.LoadConfig.mockResolvedValue(config);
    backend.GetWorkspace.mockResolvedValue('');
    backend.OpenFolder.mockResolvedValue('/chosen');
    const started = startPage();
    await vi.waitFor(() => expect(events.eventsConnected).toHaveBeenCalled());
    expect(backend.OpenFolder).not.toHaveBeenCalled();
    events.open();
    await started;
    expect(workspacePath.get()).toBe('/chosen');
    // Zero width and font size fall back to the defaults; the stored mode is taken before the workspace.
    expect(uiSettings.get()).toMatchObject({ fontSize: 14, sidebarWidth: 260, showPreview: true, docMode: true });
    expect(docModeFlag.get()).toBe(true);
  });

  it('does not wait or ask when a workspace is known, and survives failures', async () => {
    backend.LoadConfig.mockRejectedValue(new Error('unreadable'));
    backend.GetWorkspace.mockResolvedValue('/known');
    await startPage();
    expect(workspacePath.get()).toBe('/known');
    expect(events.eventsConnected).not.toHaveBeenCalled();
    expect(backend.OpenFolder).not.toHaveBeenCalled();
  });
});
