// The catalogue client every catalogue view uses: Modrinth asked directly over its public API,
// CurseForge only through the backend while the backend says it is configured.
import type { ProviderRegistry } from '../bridge/providers';
import { catalogFilters, catalogSearch, catalogVersions, contentProject } from '../bridge/commands/content';

export const kModrinthApi = 'https://api.modrinth.com';
export const kModrinthSite = 'https://modrinth.com';
export const kCurseforgeSite = 'https://www.curseforge.com';
export const kPageSize = 12;

export type ProviderId = 'modrinth' | 'curseforge';
export type ContentType = 'modpack' | 'mod' | 'resourcepack' | 'datapack' | 'shader' | 'server';
export type SortWord = 'downloads' | 'relevance' | 'updated' | 'newest' | 'follows';
export type Environment = '' | 'client' | 'server';

export interface CatalogFilters {
  loader: string;
  game: string;
  category: string;
  categories?: string[];
  categoryMatch?: 'all' | 'any';
  environment: Environment;
}

export interface CatalogQuery {
  provider: ProviderId;
  type: ContentType;
  query: string;
  sort: SortWord;
  page: number;
  filters: CatalogFilters;
}

// A project as either provider describes it; the views read the members they need.
export interface CatalogProject {
  project_id?: string;
  id?: string;
  provider?: string;
  project_type?: string;
  slug?: string;
  title?: string;
  description?: string;
  author?: string;
  icon_url?: string | null;
  downloads?: number;
  follows?: number;
  followers?: number;
  categories?: string[];
  display_categories?: string[];
  loaders?: string[];
  versions?: string[];
  game_versions?: string[];
  [member: string]: unknown;
}

export interface CatalogFile {
  filename?: string;
  url?: string | null;
  primary?: boolean;
}

export interface CatalogVersion {
  id: string;
  version_number?: string;
  name?: string;
  game_versions?: string[];
  loaders?: string[];
  files?: CatalogFile[];
  date_published?: string;
  changelog?: string | null;
  [member: string]: unknown;
}

export interface SearchResult<Hit = CatalogProject> {
  hits: Hit[];
  total_hits: number;
}

// One page of hits from any search answer; an answer without a hit list or a total reads as empty.
export function searchResultOf<Hit>(answer: Partial<SearchResult<Hit>> | null | undefined): SearchResult<Hit> {
  const total = Number(answer?.total_hits ?? 0);
  return { hits: Array.isArray(answer?.hits) ? answer.hits : [], total_hits: Number.isFinite(total) ? total : 0 };
}

export interface CatalogDeps {
  desktop: boolean;
  providers: Pick<ProviderRegistry, 'isProviderAvailable' | 'requireProvider'>;
  cancellableRequest: <T>(command: string, args: Record<string, unknown>, signal?: AbortSignal) => Promise<T>;
  fetch?: typeof fetch;
}

export const emptyFilters = (): CatalogFilters => ({ loader: '', game: '', category: '', environment: '' });

const kEnvironments: Record<'client' | 'server', readonly string[]> = {
  client: ['client_and_server', 'client_only', 'client_only_server_optional', 'singleplayer_only', 'client_or_server', 'client_or_server_prefers_both'],
  server: ['client_and_server', 'server_only', 'server_only_client_optional', 'dedicated_server_only', 'client_or_server', 'client_or_server_prefers_both'],
};

// The chosen categories: the single one and the list, blanks dropped, each once in first-seen order.
export function chosenCategories(filters: Partial<CatalogFilters>): string[] {
  const all = [filters.category ?? '', ...(filters.categories ?? [])].filter((id) => id !== '');
  return [...new Set(all)];
}

// The search's facets: every inner list is one OR group, and all groups must hold.
export function facetList(type: ContentType, filters: Partial<CatalogFilters>): string[][] {
  const groups: string[][] = [];
  if (type === 'datapack') groups.push(['categories:datapack'], ['project_type:mod']);
  else groups.push([`project_type:${type}`]);
  if (filters.loader) groups.push([`categories:${filters.loader}`]);
  if (filters.game) groups.push([`versions:${filters.game}`]);
  const categories = chosenCategories(filters).map((id) => `categories:${id}`);
  if (filters.categoryMatch === 'any') {
    if (categories.length > 0) groups.push(categories);
  } else {
    for (const category of categories) groups.push([category]);
  }
  if (filters.environment === 'client' || filters.environment === 'server')
    groups.push(kEnvironments[filters.environment].map((value) => `environment:${value}`));
  return groups;
}

export const pageOffset = (page: number) => (Math.max(1, Math.floor(page)) - 1) * kPageSize;

export function modrinthSearchPath(type: ContentType, query: string, index: string, offset: number, filters: Partial<CatalogFilters>): string {
  const params = new URLSearchParams();
  params.set('query', query);
  params.set('index', index);
  params.set('offset', String(offset));
  params.set('limit', String(kPageSize));
  params.set('facets', JSON.stringify(facetList(type, filters)));
  return 'search?' + params.toString();
}

// One GET of the Modrinth API: no extra headers, no credentials; a status outside 2xx fails.
export async function modrinthRequest<T>(path: string, signal?: AbortSignal, fetcher: typeof fetch = fetch): Promise<T> {
  const response = await fetcher(`${kModrinthApi}/v2/${path}`, { method: 'GET', credentials: 'omit', signal });
  if (response.status < 200 || response.status > 299) throw new Error(`Modrinth HTTP ${response.status}`);
  return (await response.json()) as T;
}

const fetcherOf = (deps: CatalogDeps): typeof fetch => deps.fetch ?? ((input, init) => fetch(input, init));

export async function searchCatalog(deps: CatalogDeps, query: CatalogQuery, signal?: AbortSignal): Promise<SearchResult> {
  if (!deps.providers.isProviderAvailable(query.provider)) return { hits: [], total_hits: 0 };
  const offset = pageOffset(query.page);
  if (query.provider === 'curseforge') {
    if (!deps.desktop) throw new Error('CurseForge requires the desktop app');
    const answer = await catalogSearch<SearchResult>(
      deps.cancellableRequest,
      {
        provider: 'curseforge',
        kind: query.type,
        query: query.query,
        sort: query.sort,
        offset,
        limit: kPageSize,
        game: query.filters.game,
        loader: query.filters.loader,
        category: query.filters.category,
      },
      signal,
    );
    return searchResultOf(answer);
  }
  return searchResultOf(await modrinthRequest<SearchResult>(modrinthSearchPath(query.type, query.query, query.sort, offset, query.filters), signal, fetcherOf(deps)));
}

export const providerOf = (record: { provider?: unknown } | null | undefined): ProviderId =>
  record?.provider === 'curseforge' ? 'curseforge' : 'modrinth';

export const projectIdOf = (project: CatalogProject): string => String(project.project_id ?? project.id ?? '');

export async function fetchProject(deps: CatalogDeps, project: CatalogProject, signal?: AbortSignal): Promise<CatalogProject> {
  const provider = providerOf(project);
  await deps.providers.requireProvider(provider);
  if (provider === 'curseforge')
    return contentProject<CatalogProject>(deps.cancellableRequest, { project: projectIdOf(project), provider }, signal);
  return modrinthRequest<CatalogProject>(`project/${encodeURIComponent(projectIdOf(project))}`, signal, fetcherOf(deps));
}

export async function fetchProjectVersions(deps: CatalogDeps, project: CatalogProject, signal?: AbortSignal): Promise<CatalogVersion[]> {
  const provider = providerOf(project);
  await deps.providers.requireProvider(provider);
  if (provider === 'curseforge')
    return catalogVersions<CatalogVersion[]>(
      deps.cancellableRequest,
      { provider, project: projectIdOf(project), kind: project.project_type || 'modpack' },
      signal,
    );
  return modrinthRequest<CatalogVersion[]>(`project/${encodeURIComponent(projectIdOf(project))}/version`, signal, fetcherOf(deps));
}

export interface FilterSources {
  categories: { id: string; name: string }[] | null;
  versions: string[] | null;
  failed: boolean;
}

interface CategoryTag {
  name: string;
  project_type: string;
}
interface GameVersionTag {
  version: string;
  version_type: string;
}

export const kModpackFallbackCategories = [
  'adventure', 'challenging', 'combat', 'kitchen-sink', 'lightweight', 'magic', 'multiplayer', 'optimization', 'quests', 'technology', 'vanilla-like',
];
export const kFallbackVersions = ['1.21.1', '1.21', '1.20.1', '1.20', '1.19.2', '1.16.5'];

// The filter panel's categories and game versions; null for a source that failed.
export async function loadFilterSources(deps: CatalogDeps, provider: ProviderId, type: ContentType, loaderNames: readonly string[], signal?: AbortSignal): Promise<FilterSources> {
  if (provider === 'curseforge') {
    try {
      const answer = await catalogFilters<{ categories?: { id: unknown; name: unknown }[]; versions?: unknown[] }>(
        deps.cancellableRequest,
        { kind: type, provider },
        signal,
      );
      return {
        categories: (answer?.categories ?? []).map((c) => ({ id: String(c.id), name: String(c.name) })),
        versions: (answer?.versions ?? []).map(String),
        failed: false,
      };
    } catch (error) {
      if (isAbort(error)) throw error;
      return { categories: null, versions: null, failed: true };
    }
  }
  const fetcher = fetcherOf(deps);
  const [tags, versions] = await Promise.allSettled([
    modrinthRequest<CategoryTag[]>('tag/category', signal, fetcher),
    modrinthRequest<GameVersionTag[]>('tag/game_version', signal, fetcher),
  ]);
  if (signal?.aborted) throw new DOMException('Request cancelled', 'AbortError');
  const wanted = type === 'datapack' ? 'mod' : type;
  const categories =
    tags.status === 'fulfilled'
      ? [...new Set(tags.value.filter((tag) => tag.project_type === wanted && tag.name !== 'datapack' && !loaderNames.includes(tag.name)).map((tag) => tag.name))].map((id) => ({ id, name: id }))
      : null;
  const releases = versions.status === 'fulfilled' ? versions.value.filter((v) => v.version_type === 'release').map((v) => v.version) : null;
  return { categories, versions: releases, failed: tags.status === 'rejected' || versions.status === 'rejected' };
}

export const isAbort = (error: unknown) => (error as { name?: unknown } | null)?.name === 'AbortError';

export const providerLabel = (provider: string | undefined | null) => (provider === 'curseforge' ? 'CurseForge' : 'Modrinth');

const kCurseforgeSections: Record<string, string> = { mod: 'mc-mods', modpack: 'modpacks', shader: 'shaders', datapack: 'data-packs' };

// The project's page on its provider's website.
export function projectWebPage(project: CatalogProject): string {
  if (providerOf(project) === 'curseforge') {
    if (typeof project.website_url === 'string' && project.website_url) return project.website_url;
    const section = kCurseforgeSections[project.project_type ?? ''] ?? 'texture-packs';
    return `${kCurseforgeSite}/minecraft/${section}/${encodeURIComponent(project.slug ?? '')}`;
  }
  return `${kModrinthSite}/${encodeURIComponent(project.project_type ?? 'project')}/${encodeURIComponent(project.slug ?? projectIdOf(project))}`;
}
