// What the content manager decides without drawing anything: which items show, what a removal
// touches, which changes are recent, how a search hit is labelled, the selection basket, the review
// rows, which items an update covers, whether a dropped file landed on the drop zone, and which
// command installs a confirmed review.
import type { Call } from '../../../bridge/commands/call';
import { bulkInstallContent, installContent } from '../../../bridge/commands/content';
import type { ContentTexts } from '../../../texts/content';

// The instance fields the content manager reads.
export interface ContentInstance {
  id: string;
  name: string;
  minecraft: string;
  loader: string;
  status?: string;
  provider?: string | null;
  version_name?: string | null;
}

export type Kind = 'mod' | 'shader' | 'resourcepack' | 'datapack';
export const kKinds: readonly Kind[] = ['mod', 'shader', 'resourcepack', 'datapack'];
export type Filter = 'all' | 'enabled' | 'disabled' | 'updates';

export interface Item {
  id: string;
  name: string;
  version?: string;
  kind: string;
  path: string;
  enabled: boolean;
  missing?: boolean;
  source?: string;
  provider?: string | null;
  project?: string | null;
  provider_version?: string | null;
  icon?: string | null;
  mod_ids?: string[];
  update?: string | null;
  dependencies?: string[];
}

export interface Change {
  timestamp: number;
  action: string;
  names: string[];
  ids: string[];
}

export interface ContentState {
  items: Item[];
  history: Change[];
  snapshots: unknown[];
}

export const emptyState: ContentState = { items: [], history: [], snapshots: [] };

// Any reply that is not a state object counts as an empty one, so a bad reply cannot break drawing.
export function asState(reply: unknown): ContentState {
  const value = (reply ?? {}) as Partial<ContentState>;
  return {
    items: Array.isArray(value.items) ? value.items : [],
    history: Array.isArray(value.history) ? value.history : [],
    snapshots: Array.isArray(value.snapshots) ? value.snapshots : [],
  };
}

export const kindFolder: Record<Kind, string> = { mod: 'mods', shader: 'shaderpacks', resourcepack: 'resourcepacks', datapack: 'saves' };

const providerOf = (item: Pick<Item, 'provider'>) => item.provider || 'modrinth';

export function visibleItems(items: readonly Item[], kind: Kind, query: string, filter: Filter): Item[] {
  const needle = query.toLowerCase();
  return items.filter(
    (item) =>
      item.kind === kind &&
      item.name.toLowerCase().includes(needle) &&
      (filter === 'all' ||
        (filter === 'enabled' && item.enabled) ||
        (filter === 'disabled' && !item.enabled) ||
        (filter === 'updates' && !!item.update)),
  );
}

export function kindCount(items: readonly Item[], kind: Kind): number {
  return items.filter((item) => item.kind === kind && !item.missing).length;
}

export function allVisibleSelected(visible: readonly Item[], selection: ReadonlySet<string>): boolean {
  return visible.length > 0 && visible.every((item) => selection.has(item.id));
}

// The selection kept after a refresh: only ids that still name an item.
export function pruneSelection(selection: ReadonlySet<string>, items: readonly Item[]): Set<string> {
  const ids = new Set(items.map((item) => item.id));
  return new Set([...selection].filter((id) => ids.has(id)));
}

// What removing the selected items touches: the enabled unselected items that need one of them, and
// the unselected items that only they need.
export function removalImpact(items: readonly Item[], selection: ReadonlySet<string>): { dependants: Item[]; unused: Item[] } {
  const chosen = items.filter((item) => selection.has(item.id));
  const others = items.filter((item) => !selection.has(item.id));
  const chosenProjects = new Set(chosen.map((item) => item.project).filter((p): p is string => !!p));
  const neededByChosen = new Set(chosen.flatMap((item) => item.dependencies ?? []));
  const dependants = others.filter((item) => item.enabled && (item.dependencies ?? []).some((d) => chosenProjects.has(d)));
  const unused = others.filter(
    (item) =>
      !!item.project &&
      neededByChosen.has(item.project) &&
      !others.some((other) => other !== item && (other.dependencies ?? []).includes(item.project!)),
  );
  return { dependants, unused };
}

export const kRecentSeconds = 600;

export function recentChanges(history: readonly Change[], nowSeconds: number): Change[] {
  return history.filter((change) => change.timestamp > nowSeconds - kRecentSeconds);
}

// The enabled mods that recent installs and updates brought, each once.
export function recentAdditions(history: readonly Change[], items: readonly Item[], nowSeconds: number): string[] {
  const mods = new Set(items.filter((item) => item.enabled && item.kind === 'mod').map((item) => item.id));
  const ids = recentChanges(history, nowSeconds)
    .filter((change) => change.action === 'install' || change.action === 'update')
    .flatMap((change) => change.ids)
    .filter((id) => mods.has(id));
  return [...new Set(ids)];
}

const kShaderLoaders = ['iris', 'oculus', 'optifine', 'canvas'];

export function hasShaderSupport(items: readonly Item[]): boolean {
  return items.some(
    (item) => item.kind === 'mod' && item.enabled && !item.missing && (item.mod_ids ?? []).some((id) => kShaderLoaders.includes(id)),
  );
}

export function shaderSupportQuery(loader: string | undefined): string {
  return loader === 'forge' ? 'Oculus' : 'Iris';
}

type ActionKey = `${'install' | 'update' | 'pack_update' | 'enable' | 'disable' | 'remove' | 'rollback'}Action`;
const kActionKeys = new Set<string>(['install', 'update', 'pack_update', 'enable', 'disable', 'remove', 'rollback']);

export function actionLabelKey(action: string): ActionKey | 'content' {
  return kActionKeys.has(action) ? (`${action}Action` as ActionKey) : 'content';
}

// The twelve newest changes, newest first.
export function historyShown(history: readonly Change[]): Change[] {
  return history.slice(-12).reverse();
}

export function sourceLabel(item: Item, texts: ContentTexts): string {
  if (item.provider === 'curseforge') return 'CurseForge';
  if (item.source === 'local' || item.source === 'pack' || item.source === 'modrinth') return texts[item.source];
  return texts.local;
}

export function stateLabel(item: Item, texts: ContentTexts): string {
  return item.missing ? texts.missing : item.enabled ? texts.enabled : texts.disabled;
}

// --- Browsing ---

export interface Hit {
  project_id: string;
  title: string;
  client_side?: string;
  versions?: string[];
  categories?: string[];
  [field: string]: unknown;
}

export interface InstanceFacts {
  minecraft: string;
  loader: string;
}

export type Compatibility = 'compatible' | 'possible' | 'incompatible' | 'unknown';

export function hitCompatibility(hit: Hit, provider: string, kind: Kind, instance: InstanceFacts): Compatibility {
  if (hit.client_side === 'unsupported') return 'incompatible';
  if (provider === 'curseforge') return 'possible';
  const versions = hit.versions ?? [];
  if (versions.includes(instance.minecraft) && (kind !== 'mod' || (hit.categories ?? []).includes(instance.loader))) return 'compatible';
  if (versions.length > 0) return 'incompatible';
  return 'unknown';
}

const inWorld = (item: Item, world: string) => item.path.startsWith(`saves/${world}/datapacks/`);

export function hitInstalled(hit: Hit, items: readonly Item[], provider: string, kind: Kind, world: string): boolean {
  return items.some(
    (item) =>
      providerOf(item) === provider &&
      item.project === hit.project_id &&
      !item.missing &&
      (kind !== 'datapack' || inWorld(item, world)),
  );
}

export function versionInstalled(versionId: string, items: readonly Item[], provider: string, kind: Kind, world: string): boolean {
  return items.some(
    (item) =>
      providerOf(item) === provider &&
      item.provider_version === versionId &&
      !item.missing &&
      (kind !== 'datapack' || inWorld(item, world)),
  );
}

export function hitSelectable(
  hit: Hit,
  context: { changeLocked: boolean; items: readonly Item[]; provider: string; kind: Kind; world: string; instance: InstanceFacts },
): boolean {
  const { changeLocked, items, provider, kind, world, instance } = context;
  return (
    !changeLocked &&
    !hitInstalled(hit, items, provider, kind, world) &&
    hitCompatibility(hit, provider, kind, instance) !== 'incompatible' &&
    (kind !== 'datapack' || world !== '')
  );
}

export interface InstallRequest {
  provider: string;
  project: string;
  version: string | null;
  kind: Kind;
  world: string | null;
  beta: boolean;
  fingerprint?: string;
}

export interface BasketEntry extends InstallRequest {
  title: string;
}

export const kBasketLimit = 100;

export function basketKey(entry: Pick<InstallRequest, 'provider' | 'project' | 'kind' | 'world'>): string {
  return [entry.provider, entry.project, entry.kind, entry.world ?? ''].join(':');
}

export function basketEntry(hit: Hit, provider: string, kind: Kind, world: string, beta: boolean): BasketEntry {
  return { provider, project: hit.project_id, version: null, kind, world: kind === 'datapack' && world ? world : null, beta, title: hit.title };
}

// Adds the entry while the basket has room, or takes it out when it is already there.
export function toggleInBasket(basket: readonly BasketEntry[], entry: BasketEntry): BasketEntry[] {
  const key = basketKey(entry);
  if (basket.some((e) => basketKey(e) === key)) return basket.filter((e) => basketKey(e) !== key);
  return basket.length < kBasketLimit ? [...basket, entry] : [...basket];
}

// "Select this page": adds the page's selectable entries not yet there, keeping the first hundred;
// unchecking takes the page's entries out again.
export function selectPage(basket: readonly BasketEntry[], page: readonly BasketEntry[], checked: boolean): BasketEntry[] {
  const pageKeys = new Set(page.map(basketKey));
  if (!checked) return basket.filter((e) => !pageKeys.has(basketKey(e)));
  const have = new Set(basket.map(basketKey));
  return [...basket, ...page.filter((e) => !have.has(basketKey(e)))].slice(0, kBasketLimit);
}

export function basketRequests(basket: readonly BasketEntry[]): InstallRequest[] {
  return basket.map(({ title: _title, ...request }) => ({ ...request, version: null }));
}

export interface PlanItem {
  project: string;
  version: string;
  name: string;
  number: string;
}

export interface Plan {
  items: PlanItem[];
  optional: string[];
  fingerprint: string;
}

// One row per project and version over every plan, in order of first appearance.
export function reviewRows(plans: readonly Plan[]): PlanItem[] {
  const seen = new Set<string>();
  const rows: PlanItem[] = [];
  for (const plan of plans)
    for (const item of plan.items ?? []) {
      const key = `${item.project}@${item.version}`;
      if (seen.has(key)) continue;
      seen.add(key);
      rows.push(item);
    }
  return rows;
}

export function reviewOptional(plans: readonly Plan[]): string[] {
  return plans.flatMap((plan) => plan.optional ?? []);
}

// A request with the fingerprint of the plan its preview resolved.
export type PlannedRequest = InstallRequest & { fingerprint: string };

// Installs a confirmed review: one request alone, else the batch.
export function installPlanned<T>(call: Call, id: string, requests: readonly PlannedRequest[]): Promise<T> {
  if (requests.length === 1) return installContent<T>(call, { id, ...requests[0] });
  return bulkInstallContent<T>(call, { id, requests });
}

export const kPageSize = 20;

export function pageRange(offset: number, shown: number, total: number): string {
  const first = shown > 0 ? offset + 1 : 0;
  const last = Math.min(offset + kPageSize, total);
  return `${first}–${shown > 0 ? last : 0} / ${total}`;
}

export function versionTypeLabel(type: string, texts: ContentTexts): string {
  if (type === 'release') return texts.release;
  if (type === 'beta') return texts.betaChannel;
  if (type === 'alpha') return texts.alpha;
  return type;
}

// --- Updates ---

// The items an update press covers, in list order: the selected ones (all items when nothing is
// selected) that have a project and an update from an available provider.
export function updateTargets(items: readonly Item[], selection: ReadonlySet<string>, available: (provider: string) => boolean): Item[] {
  return items.filter(
    (item) => (selection.size === 0 || selection.has(item.id)) && !!item.project && !!item.update && available(providerOf(item)),
  );
}

export function updateRequest(item: Item, beta: boolean): InstallRequest {
  const kind = item.kind as Kind;
  return {
    provider: providerOf(item),
    project: item.project!,
    version: item.update!,
    kind,
    world: kind === 'datapack' ? (item.path.split('/')[1] ?? null) : null,
    beta,
  };
}

// --- Files from disk ---

export interface Rect {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

// A drop position arrives in physical pixels of the web view; the zone's rectangle is in layout
// pixels. Borders count as inside.
export function dropHits(position: { x: number; y: number } | undefined, scale: number, zone: Rect | null): boolean {
  if (!position || !zone) return false;
  const ratio = scale > 0 ? scale : 1;
  const x = position.x / ratio;
  const y = position.y / ratio;
  return x >= zone.left && x <= zone.right && y >= zone.top && y <= zone.bottom;
}

export interface InspectedFile {
  file: string;
  name: string;
  kind: string;
  compatibility: string;
  issue?: Record<string, unknown> | null;
}

export function importAllowed(files: readonly InspectedFile[], world: string, changeLocked: boolean): boolean {
  if (changeLocked || files.length === 0) return false;
  if (files.some((file) => file.compatibility === 'incompatible')) return false;
  return !files.some((file) => file.kind === 'datapack') || world !== '';
}
