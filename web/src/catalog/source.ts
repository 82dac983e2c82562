// Where a catalogue screen gets its projects: one page of search hits, a project's record and its
// versions. Discover asks through the catalogue client (Modrinth from the page, CurseForge through the
// backend's catalogue commands); the content manager asks the backend for what suits one instance.
import type { Request } from '../bridge/commands/call';
import { contentProject, contentSearch, contentVersions } from '../bridge/commands/content';
import {
  fetchProject,
  fetchProjectVersions,
  searchCatalog,
  searchResultOf,
  type CatalogDeps,
  type CatalogProject,
  type CatalogQuery,
  type CatalogVersion,
  type SearchResult,
} from './client';

export interface CatalogSource<Query, Hit, Project, Version> {
  search: (query: Query, signal: AbortSignal) => Promise<SearchResult<Hit>>;
  project: (hit: Hit, signal: AbortSignal) => Promise<Project>;
  versions: (hit: Hit, signal: AbortSignal) => Promise<Version[]>;
}

// A project's record and its versions, asked together; both must arrive.
export function loadProject<H, P, V>(source: Pick<CatalogSource<unknown, H, P, V>, 'project' | 'versions'>, hit: H, signal: AbortSignal): Promise<[P, V[]]> {
  return Promise.all([source.project(hit, signal), source.versions(hit, signal)]).then(([project, versions]) => [
    project,
    Array.isArray(versions) ? versions : [],
  ]);
}

export type DiscoverSource = CatalogSource<CatalogQuery, CatalogProject, CatalogProject, CatalogVersion>;

export function discoverSource(deps: CatalogDeps): DiscoverSource {
  return {
    search: (query, signal) => searchCatalog(deps, query, signal),
    project: (project, signal) => fetchProject(deps, project, signal),
    versions: (project, signal) => fetchProjectVersions(deps, project, signal),
  };
}

// What the content manager searches for one instance: the backend applies the instance's game
// version and loader when `strict` is on.
export interface InstanceQuery {
  query: string;
  sort: string;
  offset: number;
  strict: boolean;
}

export interface InstanceScope {
  instanceId: string;
  provider: string;
  kind: string;
  beta: boolean;
}

export function instanceSource<H extends { project_id: string }, P, V>(
  request: Request,
  scope: InstanceScope,
): CatalogSource<InstanceQuery, H, P, V> {
  const { instanceId, provider, kind, beta } = scope;
  return {
    search: ({ query, sort, offset, strict }, signal) =>
      contentSearch<SearchResult<H>>(request, { id: instanceId, kind, query, sort, offset, strict, provider }, signal).then(searchResultOf),
    project: (hit, signal) => contentProject<P>(request, { project: hit.project_id, provider }, signal),
    versions: (hit, signal) => contentVersions<V[]>(request, { id: instanceId, project: hit.project_id, kind, beta, provider }, signal),
  };
}
