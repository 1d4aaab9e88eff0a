import { beforeEach, describe, expect, it, vi } from 'vitest';

const backend = vi.hoisted(() => ({ ReadBibReferences: vi.fn<(documentPath: string) => Promise<string>>() }));
vi.mock('../bindings/soft', () => backend);

import { bibReferences, loadBibReferences } from './bibliography';

const entry = { id: 'k', type: 'article', title: 'T', author: 'A', year: '2020', journal: 'J' };

describe('loadBibReferences', () => {
  beforeEach(() => bibReferences.set([entry]));

  it("takes the backend list for the document, titles without BibTeX's braces", async () => {
    backend.ReadBibReferences.mockResolvedValue(
      JSON.stringify([entry, { ...entry, id: 'k2', title: 'The {TeX}book \\& {A}rt' }]),
    );
    const list = await loadBibReferences('/p/paper.md');
    expect(backend.ReadBibReferences).toHaveBeenLastCalledWith('/p/paper.md');
    expect(list.map((b) => [b.id, b.title])).toEqual([
      ['k', 'T'],
      ['k2', 'The TeXbook & Art'],
    ]);
    expect(bibReferences.get()).toHaveLength(2);
  });

  it.each([
    ['a failed call', () => backend.ReadBibReferences.mockRejectedValue(new Error('read ref.bib failed: missing'))],
    ['text that is not JSON', () => backend.ReadBibReferences.mockResolvedValue('[{')],
    ['JSON that is not a list', () => backend.ReadBibReferences.mockResolvedValue('{"id":"k"}')],
  ])('empties the list after %s', async (_case, arrange) => {
    arrange();
    expect(await loadBibReferences()).toEqual([]);
    expect(bibReferences.get()).toEqual([]);
  });
});
