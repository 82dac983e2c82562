import { describe, expect, it, vi } from 'vitest';

import { Backend } from '../src/bridge/backend';
import { ProviderRegistry } from '../src/bridge/providers';
import { TaskStore } from '../src/bridge/tasks';
import { GameLogStore } from '../src/bridge/gameLogStore';
import type { ActivityTask } from '../src/bridge/tasks';
import {
  emptyFilters,
  facetList,
  fetchProjectVersions,
  loadFilterSources,
  modrinthRequest,
  projectWebPage,
  searchCatalog,
  type CatalogDeps,
  type CatalogFilters,
  type CatalogQuery,
} from '../src/catalog/client';
import { instanceSource, loadProject } from '../src/catalog/source';
import {
  activeFilterCount,
  eligibleInstances,
  initialQuery,
  installDecision,
  installPick,
  installableVersions,
  pageCount,
  projectTags,
  queryChanges,
  rememberPack,
  visibleTags,
} from '../src/catalog/catalog_logic';

const filters = (patch: Partial<CatalogFilters>): CatalogFilters => ({ ...emptyFilters(), ...patch });

describe('facets', () => {
  it.each<[string, CatalogQuery['type'], Partial<CatalogFilters>, string[][]]>([
    ['a data pack is a mod-typed project in the datapack category', 'datapack', { loader: 'fabric', game: '1.20.1' },
      [['categories:datapack'], ['project_type:mod'], ['categories:fabric'], ['versions:1.20.1']]],
    ['a plain kind is one project-type group', 'modpack', {}, [['project_type:modpack']]],
    ['the single category and the list share entries once', 'mod', { category: 'magic', categories: ['magic', '', 'storage'] },
      [['project_type:mod'], ['categories:magic'], ['categories:storage']]],
    ['"any" puts the categories in one group', 'mod', { categories: ['magic', 'storage'], categoryMatch: 'any' },
      [['project_type:mod'], ['categories:magic', 'categories:storage']]],
    ['"any" without categories adds no empty group', 'mod', { categoryMatch: 'any' }, [['project_type:mod']]],
    ['the client side is one group of six', 'mod', { environment: 'client' }, [['project_type:mod'], [
      'environment:client_and_server', 'environment:client_only', 'environment:client_only_server_optional',
      'environment:singleplayer_only', 'environment:client_or_server', 'environment:client_or_server_prefers_both']]],
    ['the server side is one group of six', 'modpack', { environment: 'server' }, [['project_type:modpack'], [
      'environment:client_and_server', 'environment:server_only', 'environment:server_only_client_optional',
      'environment:dedicated_server_only', 'environment:client_or_server', 'environment:client_or_server_prefers_both']]],
  ])('%s', (_, type, patch, expected) => {
    expect(facetList(type, filters(patch))).toEqual(expected);
  });

  it.each<[Partial<CatalogFilters>, number]>([
    [{}, 0],
    [{ loader: 'fabric', game: '1.21.1', environment: 'client' }, 3],
    [{ category: 'magic', categories: ['magic', 'storage'] }, 2],
  ])('counts %j as %i active filters', (patch, count) => {
    expect(activeFilterCount(filters(patch))).toBe(count);
  });
});

describe('sort and paging', () => {
  const onPage = (page: number, patch: Partial<CatalogQuery> = {}): CatalogQuery => ({ ...initialQuery(), ...patch, page });

  it.each<[string, CatalogQuery, (q: CatalogQuery) => CatalogQuery, Partial<CatalogQuery>]>([
    ['a new sort goes back to page 1', onPage(3), (q) => queryChanges.sort(q, 'newest'), { sort: 'newest', page: 1 }],
    ['the same sort keeps the page', onPage(3), (q) => queryChanges.sort(q, 'downloads'), { page: 3 }],
    ['the same text keeps the page', onPage(3, { query: 'sky' }), (q) => queryChanges.text(q, 'sky'), { page: 3 }],
    ['new text goes back to page 1', onPage(3), (q) => queryChanges.text(q, 'sky'), { query: 'sky', page: 1 }],
    ['CurseForge has no follower sort', onPage(2, { sort: 'follows' }), (q) => queryChanges.provider(q, 'curseforge'),
      { provider: 'curseforge', sort: 'downloads', page: 1 }],
    ['a provider change clears the filters', onPage(1, { filters: filters({ loader: 'fabric' }) }), (q) => queryChanges.provider(q, 'curseforge'),
      { filters: emptyFilters() }],
    ['a type change clears the filters', onPage(4, { filters: filters({ game: '1.20.1' }) }), (q) => queryChanges.type(q, 'mod'),
      { type: 'mod', filters: emptyFilters(), page: 1 }],
    ['a page below 1 is page 1', onPage(3), (q) => queryChanges.page(q, -2), { page: 1 }],
  ])('%s', (_, start, change, expected) => {
    expect(change(start)).toMatchObject(expected);
  });

  it.each([[0, 1], [12, 1], [13, 2], [250, 21]])('a total of %i is %i pages', (total, pages) => {
    expect(pageCount(total)).toBe(pages);
  });
});

function deps(patch: Partial<CatalogDeps> = {}, configured = false): CatalogDeps & { calls: string[] } {
  const providers = new ProviderRegistry();
  providers.updateProviders({ curseforge: { configured } });
  const calls: string[] = [];
  const fetcher = vi.fn(async (url: string) => {
    calls.push(url);
    return new Response(JSON.stringify({ hits: [{ project_id: 'a' }], total_hits: 30 }), { status: 200 });
  });
  return {
    desktop: true,
    providers,
    cancellableRequest: vi.fn(async () => ({ hits: [], total_hits: 0 })) as CatalogDeps['cancellableRequest'],
    fetch: fetcher as unknown as typeof fetch,
    calls,
    ...patch,
  };
}

describe('catalogue requests', () => {
  it('asks page 3 of Modrinth with offset 24, limit 12 and compact facets, in this order', async () => {
    const d = deps();
    const result = await searchCatalog(d, { ...initialQuery(), query: 'sky block', page: 3 });
    expect(result.total_hits).toBe(30);
    const url = new URL(d.calls[0]);
    expect(url.origin + url.pathname).toBe('https://api.modrinth.com/v2/search');
    expect([...url.searchParams.keys()]).toEqual(['query', 'index', 'offset', 'limit', 'facets']);
    expect(Object.fromEntries(url.searchParams)).toEqual({
      query: 'sky block', index: 'downloads', offset: '24', limit: '12', facets: '[["project_type:modpack"]]',
    });
  });

  it('fails with the status for an answer outside 2xx', async () => {
    const fetcher = (async () => new Response('{}', { status: 503 })) as unknown as typeof fetch;
    await expect(modrinthRequest('project/x', undefined, fetcher)).rejects.toThrow('Modrinth HTTP 503');
  });

  it('sends only the single category to CurseForge, and nothing while it is unconfigured', async () => {
    const off = deps();
    expect(await searchCatalog(off, { ...initialQuery(), provider: 'curseforge' })).toEqual({ hits: [], total_hits: 0 });
    expect(off.cancellableRequest).not.toHaveBeenCalled();
    await expect(fetchProjectVersions(off, { project_id: '7', provider: 'curseforge' })).rejects.toMatchObject({ code: 'provider_not_configured' });

    const on = deps({}, true);
    await searchCatalog(on, { ...initialQuery(), provider: 'curseforge', page: 2, filters: filters({ category: '6', categories: ['9'], environment: 'client' }) });
    expect(on.cancellableRequest).toHaveBeenCalledWith('catalog_search', {
      provider: 'curseforge', kind: 'modpack', query: '', sort: 'downloads', offset: 12, limit: 12, game: '', loader: '', category: '6',
    }, undefined);
    await expect(searchCatalog({ ...on, desktop: false }, { ...initialQuery(), provider: 'curseforge' })).rejects.toThrow('CurseForge requires the desktop app');
  });

  it('cancels an aborted CurseForge search in the backend under its own request id', async () => {
    const calls: [string, Record<string, unknown>][] = [];
    let answer: (value: unknown) => void = () => {};
    const providers = new ProviderRegistry();
    providers.updateProviders({ curseforge: { configured: true } });
    const backend = new Backend({
      desktop: true,
      invoke: (async (command: string, args: Record<string, unknown>) => {
        calls.push([command, args]);
        if (command === 'catalog_search') return new Promise((resolve) => (answer = resolve));
        return null;
      }) as never,
      listen: (() => () => {}) as never,
      tasks: new TaskStore(),
      providers,
      logs: new GameLogStore(),
    });
    const d: CatalogDeps = { desktop: true, providers, cancellableRequest: (c, a, s) => backend.cancellableRequest(c, a, s) };
    const query = { ...initialQuery(), provider: 'curseforge' as const };

    const early = new AbortController();
    early.abort();
    await expect(searchCatalog(d, query, early.signal)).rejects.toMatchObject({ name: 'AbortError' });
    expect(calls).toEqual([]);

    const late = new AbortController();
    const running = searchCatalog(d, query, late.signal);
    await vi.waitFor(() => expect(calls).toHaveLength(1));
    late.abort();
    answer({ code: 'cancelled' });
    await running.catch(() => {});
    const requestId = calls[0][1].requestId as string;
    expect(requestId).toMatch(/^provider-[0-9a-f-]{36}$/);
    expect(calls[1]).toEqual(['cancel_operation', { id: requestId }]);
  });

  it('keeps mod categories that are not loaders for data packs, and falls back when a tag list fails', async () => {
    const fetcher = (async (url: string) => {
      if (url.endsWith('tag/category'))
        return new Response(JSON.stringify([
          { name: 'magic', project_type: 'mod' }, { name: 'fabric', project_type: 'mod' }, { name: 'datapack', project_type: 'mod' },
          { name: 'magic', project_type: 'mod' }, { name: 'quests', project_type: 'modpack' },
        ]));
      return new Response('{}', { status: 500 });
    }) as unknown as typeof fetch;
    const sources = await loadFilterSources(deps({ fetch: fetcher }), 'modrinth', 'datapack', ['fabric']);
    expect(sources).toEqual({ categories: [{ id: 'magic', name: 'magic' }], versions: null, failed: true });
  });

  it.each([
    [{ provider: 'curseforge', project_type: 'mod', slug: 'jei' }, 'https://www.curseforge.com/minecraft/mc-mods/jei'],
    [{ provider: 'curseforge', project_type: 'resourcepack', slug: 'faithful' }, 'https://www.curseforge.com/minecraft/texture-packs/faithful'],
    [{ provider: 'curseforge', website_url: 'https://www.curseforge.com/x' }, 'https://www.curseforge.com/x'],
    [{ project_type: 'modpack', slug: 'sky' }, 'https://modrinth.com/modpack/sky'],
  ])('the web page of %j is %s', (project, page) => {
    expect(projectWebPage(project)).toBe(page);
  });
});

const task = (patch: Partial<ActivityTask>): ActivityTask => ({
  revision: 1, id: 't', operationId: 'op', kind: 'install', title: 'x', status: 'running', stage: '', startedAt: 0, updatedAt: 0,
  cancellable: true, cancelRequested: false, completed: 0, total: 0, downloaded: 0, bytesTotal: 0, percent: 0, speed: 0, currentFile: '', ...patch,
});

describe('catalogue sources', () => {
  it.each<[string, unknown, { hits: unknown[]; total_hits: number }]>([
    ['a page', { hits: [{ project_id: 'a' }], total_hits: 30 }, { hits: [{ project_id: 'a' }], total_hits: 30 }],
    ['no answer', null, { hits: [], total_hits: 0 }],
    ['hits that are no list', { hits: { project_id: 'a' }, total_hits: 1 }, { hits: [], total_hits: 1 }],
    ['a total that is no number', { hits: [], total_hits: 'many' }, { hits: [], total_hits: 0 }],
  ])('reads %s from either screen\'s search as a page', async (_, answer, page) => {
    const modrinth = deps({ fetch: (async () => new Response(JSON.stringify(answer), { status: 200 })) as unknown as typeof fetch });
    expect(await searchCatalog(modrinth, initialQuery())).toEqual(page);
    const backend = vi.fn(async () => answer);
    const source = instanceSource(backend, { instanceId: 'pack', provider: 'modrinth', kind: 'mod', beta: false });
    expect(await source.search({ query: '', sort: 'relevance', offset: 0, strict: true }, new AbortController().signal)).toEqual(page);
  });

  it("asks the backend for what suits the instance, and a project's record and versions together", async () => {
    const signal = new AbortController().signal;
    const backend = vi.fn(async (command: string) => (command === 'content_versions' ? null : { hits: [], total_hits: 0 }));
    const source = instanceSource<{ project_id: string }, unknown, unknown>(backend, { instanceId: 'pack', provider: 'curseforge', kind: 'datapack', beta: true });
    await source.search({ query: 'map', sort: 'downloads', offset: 40, strict: false }, signal);
    expect(await loadProject(source, { project_id: '77' }, signal)).toEqual([{ hits: [], total_hits: 0 }, []]);
    expect(backend.mock.calls).toEqual([
      ['content_search', { id: 'pack', kind: 'datapack', query: 'map', sort: 'downloads', offset: 40, strict: false, provider: 'curseforge' }, signal],
      ['content_project', { project: '77', provider: 'curseforge' }, signal],
      ['content_versions', { id: 'pack', project: '77', kind: 'datapack', beta: true, provider: 'curseforge' }, signal],
    ]);
  });
});

describe('install guards', () => {
  const pack = { project_id: 'p', project_type: 'modpack' };
  it.each<[string, Parameters<typeof installDecision>[0], string]>([
    ['an unavailable provider does nothing', { project: pack, available: false, desktop: true, tasks: [], installed: false }, 'skip'],
    ['a mod goes into an instance', { project: { project_type: 'mod' }, available: true, desktop: true, tasks: [], installed: false }, 'dialog'],
    ['a second pack waits for the first', { project: pack, available: true, desktop: true, tasks: [task({ projectId: 'q' })], installed: false }, 'skip'],
    ['a finished pack task does not block', { project: pack, available: true, desktop: true, tasks: [task({ projectId: 'q', status: 'failed' })], installed: false }, 'install'],
    ['an installed pack does nothing', { project: pack, available: true, desktop: true, tasks: [], installed: true }, 'skip'],
    ['outside the window packs cannot install', { project: pack, available: true, desktop: false, tasks: [], installed: false }, 'desktop-only'],
  ])('%s', (_, input, decision) => {
    expect(installDecision(input)).toBe(decision);
  });

  const versions = [
    { id: 'zip', files: [{ filename: 'pack.zip', url: 'https://x/pack.zip' }] },
    { id: 'mr', files: [{ filename: 'pack.mrpack', url: 'https://x/pack.mrpack' }] },
    { id: 'manual', files: [{ filename: 'pack.zip', url: null }] },
  ];
  it('installs only versions it can fetch', () => {
    expect(installableVersions(pack, versions).map((v) => v.id)).toEqual(['mr']);
    expect(installableVersions({ ...pack, provider: 'curseforge' }, versions).map((v) => v.id)).toEqual(['zip', 'mr']);
    expect(installPick('modrinth', versions)).toBe('mr');
    expect(installPick('modrinth', [versions[0]])).toBeNull();
    expect(installPick('curseforge', versions, 'manual')).toBe('manual');
  });

  it('offers modded, idle instances without an operation of their own', () => {
    const instances = [
      { id: 'a', loader: 'fabric', status: 'ready' },
      { id: 'b', loader: 'vanilla', status: 'ready' },
      { id: 'c', loader: 'fabric', status: 'running' },
      { id: 'd', loader: 'forge', status: 'ready', internal: true },
      { id: 'e', loader: 'quilt', status: 'ready' },
      { id: 'f', loader: 'fabric', status: 'preparing' },
    ];
    expect(eligibleInstances(instances, [task({ operationId: 'e' })]).map((i) => i.id)).toEqual(['a']);
  });

  it('keeps one remembered entry per project and provider', () => {
    const list = [{ project_id: 'p', title: 'old' }, { project_id: 'p', provider: 'curseforge' }];
    expect(rememberPack(list, { project_id: 'p', provider: 'modrinth', title: 'new' })).toEqual([
      { project_id: 'p', provider: 'curseforge' }, { project_id: 'p', provider: 'modrinth', title: 'new' },
    ]);
  });
});

describe('tags', () => {
  it('puts the sides first, then loaders, then the other tags once each', () => {
    const tags = projectTags({ client_side: 'required', server_side: 'unsupported', loaders: ['Fabric'], categories: ['magic', 'fabric'], display_categories: ['storage'] });
    expect(tags).toEqual({ client: true, server: false, tags: [{ id: 'fabric', loader: true }, { id: 'storage', loader: false }, { id: 'magic', loader: false }] });
    expect(visibleTags([1, 2, 3, 4], 0, false)).toEqual({ shown: [1, 2, 3, 4], hidden: 0 });
    expect(visibleTags([1, 2, 3, 4], 3, false)).toEqual({ shown: [1, 2, 3], hidden: 1 });
  });
});
