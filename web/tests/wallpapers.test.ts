import { describe, expect, test, vi } from 'vitest';

import { defaultVisualSettings, type VisualSettings } from '../src/appearance/visual_settings';
import { shownPictures } from '../src/appearance/pictures';
import { galleryExpandable, galleryMaxHeight, scrollToShow } from '../src/wallpapers/gallery_logic';
import { firstHeroPicture, heroIndex, heroPaused, heroPeriodMs, heroPictures, stepHero } from '../src/wallpapers/hero_logic';
import { builtinWallpaperIds, ImportedWallpapers, registryOf, type WallpaperSource } from '../src/appearance/registry';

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

describe('the Home banner', () => {
  const imported = { id: 'wallpaper-x', name: 'Mine', ambient: 'off' as const, app: 'blob:x', custom: true };
  const sidebarOnly = { id: 'wallpaper-y', name: 'Side', ambient: 'off' as const, sidebar: 'blob:y', custom: true };
  const registry = registryOf([imported, sidebarOnly]);

  test('rotates through every picture that can be a wallpaper, but starts on a built-in one', () => {
    const pictures = heroPictures(registry);
    expect(pictures.map((p) => p.id)).toEqual([...builtinWallpaperIds, 'wallpaper-x']);
    expect(firstHeroPicture(registry, 0)).toBe('meadow');
    expect(firstHeroPicture(registry, 0.9999)).toBe('newyear');
    expect(firstHeroPicture([imported], 0.5)).toBeNull();
    expect(heroIndex(pictures, 'gone')).toBe(0);
  });

  test.each([
    [0, 3, -1, 2],
    [2, 3, 1, 0],
    [1, 3, 1, 2],
    [0, 1, 1, 0],
    [0, 0, -1, 0],
  ])('from %i of %i a step of %i shows %i', (index, count, step, next) => {
    expect(stepHero(index, count, step)).toBe(next);
  });

  const moving = { hovered: false, focusInside: false, documentVisible: true, reducedMotion: false, focusMode: false, rotation: true, count: 2 };
  test.each([
    ['nothing stops it', {}, false],
    ['the pointer is over it', { hovered: true }, true],
    ['focus is inside', { focusInside: true }, true],
    ['the window is hidden', { documentVisible: false }, true],
    ['motion is reduced', { reducedMotion: true }, true],
    ['focus mode is on', { focusMode: true }, true],
    ['rotation is off', { rotation: false }, true],
    ['there is one picture', { count: 1 }, true],
  ])('pauses when %s: %s', (_, change, paused) => {
    expect(heroPaused({ ...moving, ...change })).toBe(paused);
  });

  test.each([
    [7, 7000],
    [20, 20000],
    [30, 20000],
    [3, 7000],
    [Number.NaN, 9000],
  ])('a speed of %s turns every %i ms', (speed, ms) => {
    expect(heroPeriodMs(speed)).toBe(ms);
  });
});

describe('the wallpaper gallery', () => {
  test('offers to expand from nine pictures on and is 236 px high while collapsed', () => {
    expect([galleryExpandable(8), galleryExpandable(9)]).toEqual([false, true]);
    expect([galleryMaxHeight(500, false), galleryMaxHeight(500, true), galleryMaxHeight(150, false)]).toEqual([236, 500, 150]);
  });

  test.each([
    ['in view stays put', 40, 100, 40],
    ['below the view scrolls down just enough', 0, 300, 300 + 65 - 236],
    ['above the view scrolls up to it', 100, 20, 20],
  ])('a pressed picture %s', (_, scrollTop, itemTop, expected) => {
    expect(scrollToShow(scrollTop, 236, itemTop, 65)).toBe(expected);
  });
});

describe('the pictures the window shows', () => {
  const base = defaultVisualSettings;
  test.each([
    ['the built-in background and a sidebar picture', { backgroundSource: 'pellix', app: 'night-island', sidebar: 'lush-cave' }, ['/backgrounds/night-island.webp', '/backgrounds/lush-cave.webp']],
    ['an unknown wallpaper and sidebar id', { backgroundSource: 'pellix', app: 'gone', sidebar: 'gone' }, ['/backgrounds/meadow.webp']],
    ['a solid background', { backgroundSource: 'solid', sidebar: 'lush-cave' }, ['/backgrounds/lush-cave.webp']],
    ['a sidebar colour', { backgroundSource: 'pellix', app: 'meadow', sidebarBackgroundSource: 'color' }, ['/backgrounds/meadow.webp']],
    ['a solid sidebar material', { backgroundSource: 'desktop', materialLinked: true, materialStyle: 'solid' }, []],
  ] as const)('%s', (_, patch, urls) => {
    expect(shownPictures({ ...base, ...patch } as VisualSettings, registryOf([]))).toEqual(urls);
  });
});

test('the built-in pictures carry their names and effects, in registry order', () => {
  const named = registryOf([]).map((entry) => [entry.id, entry.name, entry.ambient, entry.custom]);
  expect(named).toEqual([
    ['meadow', 'Sunny Meadow', 'off', false],
    ['winter-island', 'Winter Island', 'snow', false],
    ['frozen-lake', 'Frozen Lake', 'snow', false],
    ['night-island', 'Night Island', 'snow', false],
    ['amethyst-cave', 'Amethyst Cave', 'sakura', false],
    ['end-eclipse', 'End Eclipse', 'sakura', false],
    ['golden-mines', 'Golden Mines', 'autumn', false],
    ['diamond-cave', 'Diamond Cave', 'off', false],
    ['portal-hall', 'Portal Hall', 'sakura', false],
    ['lush-cave', 'Lush Cave', 'autumn', false],
    ['crimson-fortress', 'Crimson Fortress', 'embers', false],
    ['deep-dungeon', 'Deep Dungeon', 'off', false],
    ['nether-depths', 'Nether Depths', 'embers', false],
    ['ashen-horizon', 'Ashen Horizon', 'snow', false],
    ['crimson-horizon', 'Crimson Horizon', 'embers', false],
    ['starlit-castle', 'Starlit Castle', 'snow', false],
    ['garden', 'Garden Awakens', 'autumn', false],
    ['newyear', 'Minecraft New Year', 'snow', false],
  ]);
});
