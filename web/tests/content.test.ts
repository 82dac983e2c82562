import { describe, expect, it } from 'vitest';

import {
  actionLabelKey,
  basketEntry,
  basketKey,
  basketRequests,
  dropHits,
  historyShown,
  hitCompatibility,
  hitInstalled,
  hitSelectable,
  importAllowed,
  installPlanned,
  pageRange,
  recentAdditions,
  removalImpact,
  reviewRows,
  selectPage,
  toggleInBasket,
  updateRequest,
  updateTargets,
  visibleItems,
  type BasketEntry,
  type Change,
  type Hit,
  type InspectedFile,
  type Item,
  type Plan,
} from '../src/views/library/content/content_logic';

const item = (id: string, fields: Partial<Item> = {}): Item => ({ id, name: id, kind: 'mod', path: `mods/${id}.jar`, enabled: true, ...fields });

describe('installed content', () => {
  const items = [
    item('Sodium', { update: 'v2' }),
    item('Lithium', { enabled: false }),
    item('Iris Shaders'),
    item('Faithful', { kind: 'resourcepack', path: 'resourcepacks/faithful.zip' }),
  ];
  it.each([
    ['all', '', ['Sodium', 'Lithium', 'Iris Shaders']],
    ['enabled', '', ['Sodium', 'Iris Shaders']],
    ['disabled', '', ['Lithium']],
    ['updates', '', ['Sodium']],
    ['all', 'IUM', ['Sodium', 'Lithium']],
    ['enabled', 'ium', ['Sodium']],
    ['all', 'faith', []],
  ] as const)('filter %s with query "%s" shows %j', (filter, query, names) => {
    expect(visibleItems(items, 'mod', query, filter).map((i) => i.name)).toEqual(names);
  });

  // A library two mods need, a mod only one selected mod needs, and one needed by an unselected mod too.
  const graph = [
    item('api', { project: 'P-api' }),
    item('a', { project: 'P-a', dependencies: ['P-api', 'P-lib'] }),
    item('b', { project: 'P-b', dependencies: ['P-api'] }),
    item('off', { project: 'P-off', dependencies: ['P-api'], enabled: false }),
    item('lib', { project: 'P-lib' }),
    item('shared', { project: 'P-shared' }),
    item('c', { project: 'P-c', dependencies: ['P-shared'] }),
    item('d', { project: 'P-d', dependencies: ['P-shared'] }),
  ];
  it.each([
    ['removing a library lists its enabled dependants only', ['api'], ['a', 'b'], []],
    ['removing the only mod that needs a library offers it', ['a'], [], ['lib']],
    ['a dependency other mods still need is not offered', ['c'], [], []],
    ['removing both users of a dependency offers it', ['c', 'd'], [], ['shared']],
    ['a selected dependency is neither dependant nor offered', ['a', 'lib'], [], []],
  ])('%s', (_, selected, dependants, unused) => {
    const impact = removalImpact(graph, new Set(selected));
    expect(impact.dependants.map((i) => i.name)).toEqual(dependants);
    expect(impact.unused.map((i) => i.name)).toEqual(unused);
  });

  it('takes recent additions from installs and updates of the last ten minutes that are enabled mods', () => {
    const now = 10_000;
    const state = [item('new'), item('old'), item('pack', { kind: 'resourcepack' }), item('off', { enabled: false }), item('upd')];
    const history: Change[] = [
      { timestamp: now - 601, action: 'install', names: ['old'], ids: ['old'] },
      { timestamp: now - 500, action: 'install', names: ['new', 'pack', 'off'], ids: ['new', 'pack', 'off'] },
      { timestamp: now - 400, action: 'enable', names: ['old'], ids: ['old'] },
      { timestamp: now - 300, action: 'update', names: ['upd', 'new'], ids: ['upd', 'new'] },
    ];
    expect(recentAdditions(history, state, now)).toEqual(['new', 'upd']);
    expect(recentAdditions(history.slice(0, 1), state, now)).toEqual([]);
  });

  it('shows the twelve newest changes newest first and labels unknown actions as content', () => {
    const history = Array.from({ length: 15 }, (_, i) => ({ timestamp: i, action: i === 14 ? 'migrate' : 'install', names: [], ids: [] }));
    expect(historyShown(history).map((c) => c.timestamp)).toEqual([14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3]);
    expect(['install', 'pack_update', 'rollback', 'migrate'].map(actionLabelKey)).toEqual(['installAction', 'pack_updateAction', 'rollbackAction', 'content']);
  });
});

describe('browsing', () => {
  const fabric = { minecraft: '1.21.1', loader: 'fabric' };
  const hit = (fields: Partial<Hit> = {}): Hit => ({ project_id: 'P1', title: 'One', versions: ['1.21.1'], categories: ['fabric'], ...fields });
  it.each([
    ['server-only is incompatible everywhere', hit({ client_side: 'unsupported' }), 'modrinth', 'mod', 'incompatible'],
    ['CurseForge cannot tell', hit({ versions: ['1.8'] }), 'curseforge', 'mod', 'possible'],
    ['game and loader match', hit(), 'modrinth', 'mod', 'compatible'],
    ['a mod for another loader', hit({ categories: ['forge'] }), 'modrinth', 'mod', 'incompatible'],
    ['the loader does not matter for a resource pack', hit({ categories: [] }), 'modrinth', 'resourcepack', 'compatible'],
    ['another game version', hit({ versions: ['1.20.1'] }), 'modrinth', 'mod', 'incompatible'],
    ['no version data', hit({ versions: [] }), 'modrinth', 'mod', 'unknown'],
  ] as const)('%s', (_, h, provider, kind, label) => {
    expect(hitCompatibility(h, provider, kind, fabric)).toBe(label);
  });

  it('counts an installed data pack only in the chosen world, and needs a world to select one', () => {
    const items = [item('dp', { kind: 'datapack', project: 'P1', path: 'saves/North/datapacks/dp.zip' })];
    const context = (world: string) => ({ changeLocked: false, items, provider: 'modrinth', kind: 'datapack' as const, world, instance: fabric });
    expect(hitInstalled(hit(), items, 'modrinth', 'datapack', 'North')).toBe(true);
    expect(hitInstalled(hit(), items, 'modrinth', 'datapack', 'South')).toBe(false);
    expect(hitInstalled(hit(), items, 'curseforge', 'datapack', 'North')).toBe(false);
    expect(hitSelectable(hit(), context(''))).toBe(false);
    expect(hitSelectable(hit(), context('North'))).toBe(false);
    expect(hitSelectable(hit(), context('South'))).toBe(true);
    expect(hitSelectable(hit(), { ...context('South'), changeLocked: true })).toBe(false);
    expect(basketEntry(hit(), 'modrinth', 'datapack', 'South', false).world).toBe('South');
    expect(basketEntry(hit(), 'modrinth', 'mod', 'South', false).world).toBeNull();
  });

  const entry = (n: number): BasketEntry => ({ provider: 'modrinth', project: `P${n}`, version: null, kind: 'mod', world: null, beta: false, title: `T${n}` });
  it('keeps the basket to a hundred entries, whichever way they are added', () => {
    const full = Array.from({ length: 100 }, (_, i) => entry(i));
    expect(toggleInBasket(full, entry(100))).toHaveLength(100);
    expect(toggleInBasket(full, entry(5)).map((e) => e.project)).not.toContain('P5');
    const page = Array.from({ length: 20 }, (_, i) => entry(90 + i));
    const selected = selectPage(full.slice(0, 95), page, true);
    expect(selected).toHaveLength(100);
    expect(selected.at(-1)?.project).toBe('P99');
    expect(selectPage(selected, page, false).map((e) => e.project)).toEqual(full.slice(0, 90).map((e) => e.project));
    expect(basketKey({ ...entry(1), kind: 'datapack', world: 'North' })).toBe('modrinth:P1:datapack:North');
    expect(basketRequests([{ ...entry(1), version: 'v9' }])).toEqual([{ provider: 'modrinth', project: 'P1', version: null, kind: 'mod', world: null, beta: false }]);
  });

  it('lists each project and version once in the review and installs one request alone', async () => {
    const plan = (names: [string, string][], fingerprint: string): Plan => ({
      items: names.map(([project, version]) => ({ project, version, name: project, number: version })),
      optional: [],
      fingerprint,
    });
    const plans = [plan([['sodium', 's1'], ['api', 'a1']], 'f1'), plan([['lithium', 'l1'], ['api', 'a1'], ['api', 'a2']], 'f2')];
    expect(reviewRows(plans).map((r) => `${r.project}@${r.version}`)).toEqual(['sodium@s1', 'api@a1', 'lithium@l1', 'api@a2']);
    const request = { provider: 'modrinth', project: 'P1', version: 'v1', kind: 'mod' as const, world: null, beta: false, fingerprint: 'f1' };
    const sent: unknown[][] = [];
    const call = async (...args: unknown[]) => void sent.push(args);
    await installPlanned(call, 'I', [request]);
    await installPlanned(call, 'I', [request, request]);
    expect(sent).toEqual([
      ['install_content', { id: 'I', ...request }],
      ['bulk_install_content', { id: 'I', requests: [request, request] }],
    ]);
  });

  it.each([
    [0, 0, 0, '0–0 / 0'],
    [0, 20, 45, '1–20 / 45'],
    [40, 5, 45, '41–45 / 45'],
  ])('range at offset %i with %i hits of %i reads %s', (offset, shown, total, text) => {
    expect(pageRange(offset, shown, total)).toBe(text);
  });
});

describe('updates', () => {
  const items = [
    item('a', { project: 'PA', update: 'va2' }),
    item('b', { project: 'PB' }),
    item('c', { project: 'PC', update: 'vc2', provider: 'curseforge' }),
    item('d', { update: 'vd2' }),
    item('e', { project: 'PE', update: 've2', kind: 'datapack', path: 'saves/My World/datapacks/e.zip' }),
  ];
  const onlyModrinth = (provider: string) => provider === 'modrinth';
  it.each([
    ['two selected, one with an update', ['a', 'b'], ['a']],
    ['nothing selected updates every item that can be', [], ['a', 'e']],
    ['an unavailable provider is skipped', ['c'], []],
    ['an item without project is skipped', ['d'], []],
  ])('%s', (_, selected, expected) => {
    expect(updateTargets(items, new Set(selected), onlyModrinth).map((i) => i.id)).toEqual(expected);
  });

  it('previews a data pack for the world its path names and a mod for none', () => {
    expect(updateRequest(items[4], true)).toEqual({ provider: 'modrinth', project: 'PE', version: 've2', kind: 'datapack', world: 'My World', beta: true });
    expect(updateRequest(items[2], false)).toMatchObject({ provider: 'curseforge', world: null, version: 'vc2' });
  });
});

describe('files from disk', () => {
  // A zone at layout pixels 100..300 × 50..150, on a display at 150 %.
  const zone = { left: 100, top: 50, right: 300, bottom: 150 };
  it.each([
    ['the middle', { x: 300, y: 150 }, true],
    ['the top left corner', { x: 150, y: 75 }, true],
    ['the bottom right corner', { x: 450, y: 225 }, true],
    ['just past the right border', { x: 451, y: 150 }, false],
    ['above the zone', { x: 300, y: 74 }, false],
    ['a position read as layout pixels would miss', { x: 120, y: 60 }, false],
  ])('a drop at %s (physical pixels)', (_, position, hit) => {
    expect(dropHits(position, 1.5, zone)).toBe(hit);
  });
  it('misses without a zone or a position', () => {
    expect(dropHits({ x: 150, y: 75 }, 1.5, null)).toBe(false);
    expect(dropHits(undefined, 1.5, zone)).toBe(false);
  });

  const file = (kind: string, compatibility = 'possible'): InspectedFile => ({ file: `/f/${kind}`, name: kind, kind, compatibility });
  it.each([
    ['compatible mods', [file('mod'), file('shader')], '', false, true],
    ['one incompatible file', [file('mod'), file('mod', 'incompatible')], '', false, false],
    ['a data pack without a world', [file('mod'), file('datapack')], '', false, false],
    ['a data pack with a world', [file('datapack')], 'North', false, true],
    ['while the game runs', [file('mod')], '', true, false],
  ])('Add with %s', (_, files, world, locked, allowed) => {
    expect(importAllowed(files, world, locked)).toBe(allowed);
  });
});
