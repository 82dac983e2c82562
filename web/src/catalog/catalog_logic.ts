// The catalogue's rules without a page: query changes and paging, filter counts, which versions can
// be installed, the card's install state, the tag row, and the guards of the install flows.
import { isFinished, shownPercent, type ActivityTask } from '../bridge/tasks';
import { loaderLabels } from '../texts/catalog';
import {
  chosenCategories,
  emptyFilters,
  kPageSize,
  projectIdOf,
  providerOf,
  type CatalogFilters,
  type CatalogProject,
  type CatalogQuery,
  type CatalogVersion,
  type ContentType,
  type ProviderId,
  type SortWord,
} from './client';

export const initialQuery = (): CatalogQuery => ({ provider: 'modrinth', type: 'modpack', query: '', sort: 'downloads', page: 1, filters: emptyFilters() });

const sameExceptPage = (a: CatalogQuery, b: CatalogQuery) =>
  JSON.stringify({ ...a, page: 0 }) === JSON.stringify({ ...b, page: 0 });

// Any real change of what is searched goes back to page 1; a change that alters nothing keeps it.
function changed(current: CatalogQuery, next: CatalogQuery): CatalogQuery {
  if (sameExceptPage(current, next)) return current;
  return { ...next, page: 1 };
}

export const queryChanges = {
  provider(current: CatalogQuery, provider: ProviderId): CatalogQuery {
    const sort: SortWord = provider === 'curseforge' && current.sort === 'follows' ? 'downloads' : current.sort;
    return changed(current, { ...current, provider, sort, filters: emptyFilters() });
  },
  type(current: CatalogQuery, type: ContentType): CatalogQuery {
    return changed(current, { ...current, type, filters: emptyFilters() });
  },
  text(current: CatalogQuery, query: string): CatalogQuery {
    return changed(current, { ...current, query });
  },
  sort(current: CatalogQuery, sort: SortWord): CatalogQuery {
    return changed(current, { ...current, sort });
  },
  filters(current: CatalogQuery, filters: CatalogFilters): CatalogQuery {
    return changed(current, { ...current, filters });
  },
  page(current: CatalogQuery, page: number): CatalogQuery {
    const next = Math.max(1, Math.floor(page));
    return next === current.page ? current : { ...current, page: next };
  },
};

export const pageCount = (total: number) => Math.max(1, Math.ceil(Math.max(0, total) / kPageSize));

export function activeFilterCount(filters: CatalogFilters): number {
  return (filters.loader ? 1 : 0) + (filters.game ? 1 : 0) + (filters.environment ? 1 : 0) + chosenCategories(filters).length;
}

const hasMrpack = (version: CatalogVersion) => (version.files ?? []).some((file) => String(file.filename ?? '').endsWith('.mrpack'));
const hasUrl = (version: CatalogVersion) => (version.files ?? []).some((file) => typeof file.url === 'string' && file.url !== '');

// CurseForge versions need a file with an address; Modrinth modpacks need a pack file.
export function installableVersions(project: CatalogProject, versions: readonly CatalogVersion[]): CatalogVersion[] {
  if (providerOf(project) === 'curseforge') return versions.filter(hasUrl);
  if ((project.project_type ?? 'modpack') === 'modpack') return versions.filter(hasMrpack);
  return [...versions];
}

// The version the project page starts with, and the one the install flow picks without a choice.
export function preselectedVersion(project: CatalogProject, versions: readonly CatalogVersion[]): string | null {
  const modrinthPack = providerOf(project) === 'modrinth' && (project.project_type ?? 'modpack') === 'modpack';
  const found = modrinthPack ? versions.find(hasMrpack) : versions[0];
  return found?.id ?? null;
}

export function installPick(provider: ProviderId, versions: readonly CatalogVersion[], given?: string | null): string | null {
  if (given) return given;
  const found = provider === 'curseforge' ? versions.find(hasUrl) : versions.find(hasMrpack);
  return found?.id ?? null;
}

export const isManualDownload = (version: CatalogVersion) => !hasUrl(version);

const unfinished = (tasks: readonly ActivityTask[]) => tasks.filter((task) => !isFinished(task));

export const packInstallRunning = (tasks: readonly ActivityTask[]) => unfinished(tasks).some((task) => !!task.projectId);

export function cardTask(tasks: readonly ActivityTask[], provider: ProviderId, projectId: string): ActivityTask | null {
  return (
    unfinished(tasks).find((task) => task.kind === 'install' && (task.provider ?? 'modrinth') === provider && task.projectId === projectId) ?? null
  );
}

export interface CardInstallState {
  task: ActivityTask | null;
  percent: number | null;
  blocked: boolean;
}

export function cardInstallState(tasks: readonly ActivityTask[], project: CatalogProject, type: string, disabled = false): CardInstallState {
  const task = cardTask(tasks, providerOf(project), projectIdOf(project));
  const percent = task && task.total > 0 ? Math.floor(shownPercent(task)) : null;
  const blocked = disabled || (type === 'modpack' && packInstallRunning(tasks));
  return { task, percent, blocked };
}

interface InstanceLike {
  id: string;
  project_id?: unknown;
  provider?: unknown;
  internal?: unknown;
  loader?: unknown;
  status?: unknown;
}

// In the window a project is installed when an instance came from it; in the preview form when the
// install flow remembered it.
export function isInstalled(projectId: string, provider: ProviderId, instances: readonly InstanceLike[] | null, remembered: readonly CatalogProject[]): boolean {
  if (instances !== null) return instances.some((instance) => instance.project_id === projectId && providerOf(instance) === provider);
  return remembered.some((pack) => projectIdOf(pack) === projectId && providerOf(pack) === provider);
}

// The install flow's first decision. "dialog": the mod goes into an existing instance.
export type InstallDecision = 'skip' | 'dialog' | 'desktop-only' | 'install';

export function installDecision(input: {
  project: CatalogProject;
  available: boolean;
  desktop: boolean;
  tasks: readonly ActivityTask[];
  installed: boolean;
}): InstallDecision {
  if (!input.available) return 'skip';
  const type = input.project.project_type ?? 'modpack';
  if (type === 'mod') return 'dialog';
  if (packInstallRunning(input.tasks) || input.installed) return 'skip';
  if (!input.desktop) return 'desktop-only';
  return 'install';
}

// Instances a mod may go into: modded, idle, not busy with an operation of their own.
export function eligibleInstances<T extends InstanceLike>(instances: readonly T[], tasks: readonly ActivityTask[]): T[] {
  const busy = new Set(unfinished(tasks).map((task) => task.operationId));
  return instances.filter(
    (instance) =>
      instance.internal !== true &&
      instance.loader !== 'vanilla' &&
      !['running', 'stopping', 'unavailable', 'preparing'].includes(String(instance.status ?? '')) &&
      !busy.has(instance.id),
  );
}

// The remembered modpacks with this one put in place of any earlier entry for the same project.
export function rememberPack(list: readonly CatalogProject[], entry: CatalogProject): CatalogProject[] {
  const id = projectIdOf(entry);
  const provider = providerOf(entry);
  return [...list.filter((pack) => !(projectIdOf(pack) === id && providerOf(pack) === provider)), entry];
}

export interface Tag {
  id: string;
  loader: boolean;
}

// The card's tags: the sides it runs on, then loaders, then categories, each once.
export function projectTags(project: CatalogProject): { client: boolean; server: boolean; tags: Tag[] } {
  const environment = Array.isArray(project.environment) ? (project.environment as unknown[]).map(String) : [];
  const side = (value: unknown) => value === 'required' || value === 'optional';
  const client =
    side(project.client_side) || environment.some((e) => e.startsWith('client') || e === 'singleplayer_only' || e === 'server_only_client_optional');
  const server = side(project.server_side) || environment.some((e) => e.includes('server') && e !== 'client_only');
  const all = [...(project.loaders ?? []), ...(project.display_categories ?? []), ...(project.categories ?? [])].map((tag) => String(tag).toLowerCase());
  const unique = [...new Set(all)];
  const loaders = unique.filter((id) => Object.hasOwn(loaderLabels, id));
  const others = unique.filter((id) => !Object.hasOwn(loaderLabels, id));
  return { client, server, tags: [...loaders.map((id) => ({ id, loader: true })), ...others.map((id) => ({ id, loader: false }))] };
}

export function visibleTags<T>(tags: readonly T[], limit: number, expanded: boolean): { shown: readonly T[]; hidden: number } {
  if (limit <= 0 || tags.length <= limit || expanded) return { shown: tags, hidden: limit > 0 && tags.length > limit ? tags.length - limit : 0 };
  return { shown: tags.slice(0, limit), hidden: tags.length - limit };
}

// A loader id in words: the catalogue's own name for a loader it knows, else the id capitalised.
export function loaderLabel(loader: string | undefined): string {
  const id = String(loader ?? '');
  if (Object.hasOwn(loaderLabels, id)) return loaderLabels[id];
  return id.charAt(0).toUpperCase() + id.slice(1);
}
