import { describe, expect, test, vi } from 'vitest';

import { ImportedWallpapers, type WallpaperSource } from '../src/wallpapers/registry';

function record(id: string, target = 'both') {
  return { id, name: id, hash: 'h', target, image: `/data/wallpapers/${id}.webp`, thumbnail: `/data/wallpapers/${id}-thumb.webp` };
}

// A shell whose list answers are released by the test and whose pictures come as asset: URLs.
function shell(missing: Set<string> = new Set()) {
  const lists: ((value: unknown) => void)[] = [];
  const made: string[] = [];
  const revoked: string[] = [];
  const later: (() => void)[] = [];
  let n = 0;
  const source: WallpaperSource = {
    list: () => new Promise((resolve) => lists.push(resolve)),
    toAssetUrl: (path) => 'asset://localhost/' + encodeURIComponent(path),
    fetch: async (url) => ({ ok: ![...missing].some((m) => url.includes(m)), blob: async () => new Blob(['x']) }),
    createObjectUrl: () => {
      const url = `blob:${++n}`;
      made.push(url);
      return url;
    },
    revokeObjectUrl: (url) => revoked.push(url),
    setTimeout: (callback) => later.push(callback),
  };
  return { source, lists, made, revoked, later };
}

describe('imported wallpapers', () => {
  test('records become entries by target, and the old URLs go a second later', async () => {
    const s = shell();
    const changed = vi.fn();
    const store = new ImportedWallpapers(s.source, changed);
    const first = store.reload();
    s.lists[0]([record('a', 'app'), record('b', 'sidebar')]);
    await first;
    expect(store.entries.map((e) => [e.id, !!e.app, !!e.sidebar, e.custom, e.ambient])).toEqual([
      ['a', true, false, true, 'off'],
      ['b', false, true, true, 'off'],
    ]);
    expect(store.ready).toBe(true);
    const old = [...s.made];
    const second = store.reload();
    s.lists[1]([record('c')]);
    await second;
    expect(s.revoked).toEqual([]);
    s.later.forEach((f) => f());
    expect(s.revoked).toEqual(old);
  });

  test('one unreadable thumbnail keeps the previous list and frees what the reload made', async () => {
    const s = shell(new Set(['bad-thumb']));
    const store = new ImportedWallpapers(s.source, () => {});
    const first = store.reload();
    s.lists[0]([record('a')]);
    await first;
    const second = store.reload();
    s.lists[1]([record('a'), record('bad')]);
    await expect(second).rejects.toThrow('Cannot read imported background');
    expect(store.entries.map((e) => e.id)).toEqual(['a']);
    expect(s.revoked).toHaveLength(s.made.length - 2);
  });

  test('of two reloads, only the later one is used, whatever order they answer in', async () => {
    const s = shell();
    const store = new ImportedWallpapers(s.source, () => {});
    const first = store.reload();
    const second = store.reload();
    s.lists[1]([record('new')]);
    await second;
    s.lists[0]([record('old')]);
    await first;
    expect(store.entries.map((e) => e.id)).toEqual(['new']);
  });

  test('a failed list still makes the wallpapers ready', async () => {
    const s = shell();
    s.source.list = () => Promise.reject(new Error('list failed'));
    const store = new ImportedWallpapers(s.source, () => {});
    await expect(store.reload()).rejects.toThrow('list failed');
    expect([store.ready, store.entries]).toEqual([true, []]);
  });
});
