import { beforeEach, describe, expect, it, vi } from 'vitest';

const backend = vi.hoisted(() => ({ WriteFile: vi.fn() }));
vi.mock('../bindings/filemanager', () => backend);

import { openTabs, toastList } from '../stores/app_state';
import { closeAllTabs, openTab, setTabContent } from '../stores/tabs';
import { askToSave, closeTabAsking } from './tab_closing';

const tab = () => openTabs.get().find((t) => t.path === '/w/a.md')!;

beforeEach(() => {
  vi.clearAllMocks();
  closeAllTabs();
  toastList.set([]);
  openTab('/w/a.md', 'a.md', 'disk', '.md');
});

describe('closing a tab from its close button', () => {
  it('closes an unchanged tab without asking', async () => {
    const confirm = vi.spyOn(askToSave, 'confirm');
    await closeTabAsking(tab());
    expect(confirm).not.toHaveBeenCalled();
    expect(openTabs.get()).toEqual([]);
  });

  it('asks about a modified tab: OK saves then closes, Cancel closes without saving', async () => {
    setTabContent('/w/a.md', 'edited');
    const confirm = vi.spyOn(askToSave, 'confirm').mockReturnValueOnce(true);
    await closeTabAsking(tab());
    expect(confirm).toHaveBeenCalledWith('"a.md"有未保存的修改，是否保存？');
    expect(backend.WriteFile).toHaveBeenCalledWith('/w/a.md', 'edited');
    expect(openTabs.get()).toEqual([]);

    openTab('/w/a.md', 'a.md', 'disk', '.md');
    setTabContent('/w/a.md', 'edited again');
    vi.spyOn(askToSave, 'confirm').mockReturnValueOnce(false);
    await closeTabAsking(tab());
    expect(backend.WriteFile).toHaveBeenCalledTimes(1);
    expect(openTabs.get()).toEqual([]);
  });

  it('keeps the tab, its text and its mark when the save fails', async () => {
    setTabContent('/w/a.md', 'edited');
    vi.spyOn(askToSave, 'confirm').mockReturnValueOnce(true);
    backend.WriteFile.mockRejectedValueOnce(new Error('open /w/a.md: permission denied'));
    await closeTabAsking(tab());
    expect(tab()).toMatchObject({ content: 'edited', modified: true });
    expect(toastList.get()[0]).toMatchObject({ message: '保存失败: open /w/a.md: permission denied', type: 'error' });
  });
});
