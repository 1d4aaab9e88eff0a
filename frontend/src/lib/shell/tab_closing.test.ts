import { beforeEach, describe, expect, it, vi } from 'vitest';

const backend = vi.hoisted(() => ({ WriteFile: vi.fn(), ScanFileImageRefs: vi.fn() }));
vi.mock('../bindings/filemanager', () => backend);

import { answer, pendingDialogs } from '../dialogs/page_dialogs';
import { activeTabPath, openTabs, toastList, type TabRecord } from '../stores/app_state';
import { closeAllTabs, openTab, setTabContent } from '../stores/tabs';
import { closeTabs, tabsToClose, type CloseScope } from './tab_closing';

const paths = () => openTabs.get().map((t) => t.path);

function open(tabs: string, active: string) {
  // "A* B C*": a star marks a modified tab.
  for (const word of tabs.split(' ')) {
    const path = word.replace('*', '');
    openTab(path, path, `disk ${path}`, '.md');
    if (word.endsWith('*')) setTabContent(path, `edited ${path}`);
  }
  activeTabPath.set(active);
}

/** Waits for the page's question, checks what it asks, and answers with a button's label. */
async function reply(label: string, name: string) {
  await vi.waitFor(() => expect(pendingDialogs.get()).toHaveLength(1));
  const question = pendingDialogs.get()[0];
  expect(question).toMatchObject({
    kind: 'message',
    message: `"${name}"有未保存的修改，是否保存？`,
    buttons: ['保存', '不保存', '取消'],
    defaultButton: 2,
  });
  await answer(question, label);
}

beforeEach(() => {
  vi.clearAllMocks();
  closeAllTabs();
  toastList.set([]);
  pendingDialogs.set([]);
});

describe('which tabs a close takes', () => {
  const tabs = ['A', 'B', 'C'].map((path) => ({ path }) as TabRecord);
  it.each<[CloseScope, string, string[]]>([
    ['this', 'B', ['B']],
    ['others', 'B', ['A', 'C']],
    ['right', 'A', ['B', 'C']],
    ['right', 'C', []],
    ['all', 'B', ['A', 'B', 'C']],
    ['others', 'missing', []],
    ['right', 'missing', []],
  ])('%s on %s closes %j', (scope, path, closed) => {
    expect(tabsToClose(scope, path, tabs)).toEqual(closed);
  });
});

describe('closing tabs', () => {
  it('closes unchanged tabs without asking, leaving the tab the rules make active', async () => {
    const cases: [CloseScope, string, string, string[], string][] = [
      ['this', 'B', 'B', ['A', 'C'], 'C'],
      ['others', 'C', 'A', ['C'], 'C'],
      ['right', 'A', 'C', ['A'], 'A'],
      ['right', 'A', 'A', ['A'], 'A'],
      ['all', 'B', 'B', [], ''],
    ];
    for (const [scope, path, active, left, nowActive] of cases) {
      closeAllTabs();
      open('A B C', active);
      await closeTabs(scope, path);
      expect([paths(), activeTabPath.get()], `${scope} on ${path}`).toEqual([left, nowActive]);
    }
    expect(pendingDialogs.get()).toEqual([]);
  });

  it('asks once per modified tab: save writes then closes, discard closes, cancel keeps it and stops', async () => {
    open('A* B C* D*', 'B');
    const closing = closeTabs('all', 'B');
    await reply('保存', 'A');
    await reply('不保存', 'C');
    await reply('取消', 'D');
    await closing;
    expect(backend.WriteFile).toHaveBeenCalledTimes(1);
    expect(backend.WriteFile).toHaveBeenCalledWith('A', 'edited A');
    expect(paths()).toEqual(['D']);
    expect(openTabs.get()[0]).toMatchObject({ content: 'edited D', modified: true });
  });

  it('keeps the tab, its text and its mark when the save fails, and closes nothing after it', async () => {
    open('A* B', 'A');
    backend.WriteFile.mockRejectedValueOnce(new Error('open A: permission denied'));
    const closing = closeTabs('all', 'A');
    await reply('保存', 'A');
    await closing;
    expect(paths()).toEqual(['A', 'B']);
    expect(openTabs.get()[0]).toMatchObject({ content: 'edited A', modified: true });
    expect(toastList.get()[0]).toMatchObject({ message: '保存失败: open A: permission denied', type: 'error' });
  });

  it('a second close while one is asking is not asked twice', async () => {
    open('A*', 'A');
    const first = closeTabs('this', 'A');
    await closeTabs('this', 'A');
    await reply('不保存', 'A');
    await first;
    expect(paths()).toEqual([]);
  });
});
