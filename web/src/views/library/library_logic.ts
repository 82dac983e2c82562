// What the Library shows of the snapshot: which instances are listed and in what order, how a card's
// buttons stand, and the play time in words.
import type { SnapshotInstance } from '../../bridge/backend';
import { isFinished, type ActivityTask } from '../../bridge/tasks';
import { loaderLabel } from '../../catalog/catalog_logic';
import type { LibraryTexts } from '../../texts/library';
import type { Language } from '../../texts/texts';

export type SortOrder = 'installed' | 'played' | 'name';

export interface LibraryInstance extends SnapshotInstance {
  internal?: boolean;
  loader_version?: string | null;
  version_name?: string;
  playtime?: number;
  installed?: number;
  favorite?: boolean;
  update_available?: boolean;
  error?: { code?: string; message?: string } | null;
  icon?: string | null;
  provider?: string | null;
  project_id?: string | null;
}

export interface Listing {
  search: string;
  favoritesOnly: boolean;
  sort: SortOrder;
}

const num = (value: unknown) => (typeof value === 'number' && Number.isFinite(value) ? value : 0);

// Every instance that is not internal, matches the search by name and, with Favorites-only, is a
// favourite; sorted newest first by installation or last play, or by name.
export function visibleInstances(instances: readonly LibraryInstance[], listing: Listing): LibraryInstance[] {
  const needle = listing.search.toLowerCase();
  const shown = instances.filter(
    (i) => i.internal !== true && String(i.name ?? '').toLowerCase().includes(needle) && (!listing.favoritesOnly || i.favorite === true),
  );
  const order: Record<SortOrder, (a: LibraryInstance, b: LibraryInstance) => number> = {
    installed: (a, b) => num(b.installed) - num(a.installed),
    played: (a, b) => num(b.last_played) - num(a.last_played),
    name: (a, b) => String(a.name).localeCompare(String(b.name)),
  };
  return shown.sort(order[listing.sort]);
}

export interface CardState {
  busy: boolean;
  playLabel: 'stoppingButton' | 'driveUnavailable' | 'stop' | 'play';
  playDisabled: boolean;
  stops: boolean;
  repairDisabled: boolean;
  folderDisabled: boolean;
}

// The card's buttons. `busy` is any unfinished task of the instance: the bridge registers one for a
// launch or a preparation before the command leaves, so a second press finds the buttons locked.
export function cardState(
  instance: LibraryInstance,
  tasks: readonly ActivityTask[],
  providerAvailable: (name: string | null | undefined) => boolean,
): CardState {
  const status = instance.status;
  const busy = tasks.some((t) => !isFinished(t) && t.operationId === instance.id);
  const stopping = status === 'stopping';
  const unavailable = status === 'unavailable';
  const running = status === 'running';
  const playLabel = stopping ? 'stoppingButton' : unavailable ? 'driveUnavailable' : running ? 'stop' : 'play';
  return {
    busy,
    playLabel,
    playDisabled: stopping || unavailable || busy,
    stops: running,
    repairDisabled: busy || running || stopping || unavailable || !providerAvailable(instance.provider),
    folderDisabled: unavailable,
  };
}

// "Minecraft 1.21.1 · Fabric 0.16.5"; a vanilla instance names its loader too.
export function versionLine(instance: LibraryInstance): string {
  const version = instance.loader_version ? ` ${instance.loader_version}` : '';
  return `Minecraft ${instance.minecraft ?? ''} · ${loaderLabel(instance.loader)}${version}`;
}

function russianMinutes(m: number): string {
  if (m % 10 === 1 && m % 100 !== 11) return 'минута';
  if (m % 10 >= 2 && m % 10 <= 4 && !(m % 100 >= 12 && m % 100 <= 14)) return 'минуты';
  return 'минут';
}

export function playTime(seconds: unknown, texts: LibraryTexts, language: Language): string {
  const m = Math.floor(Math.max(0, num(seconds)) / 60);
  const h = Math.floor(m / 60);
  const r = m % 60;
  if (m === 0) return texts.lessThanMinute;
  if (h > 0) return r > 0 ? `${h} ${texts.hours} ${r} ${texts.minutes}` : `${h} ${texts.hours}`;
  return language === 'ru' ? `${m} ${russianMinutes(m)}` : `${m} ${texts.minutes}`;
}

export function errorLine(error: LibraryInstance['error'], texts: LibraryTexts): string | null {
  if (!error) return null;
  if (error.code === 'loader_unsupported') return texts.loaderUnsupported;
  if (error.code === 'java_missing') return texts.javaMissing;
  return texts.errorOther;
}

export type StatusWord = 'running' | 'stopping' | 'failed' | 'unavailable';

export function statusWord(status: string | undefined): StatusWord | null {
  return status === 'running' || status === 'stopping' || status === 'failed' || status === 'unavailable' ? status : null;
}

export interface RememberedPack {
  project_id?: string;
  title?: string;
  description?: string;
  icon_url?: string | null;
  [member: string]: unknown;
}

// The modpacks the install flow remembered for the preview form; anything unreadable is no list.
export function rememberedPacks(storage: Pick<Storage, 'getItem'> | null): RememberedPack[] {
  try {
    const value: unknown = JSON.parse(storage?.getItem('pellix-library') ?? '[]');
    return Array.isArray(value) ? value.filter((entry): entry is RememberedPack => entry !== null && typeof entry === 'object') : [];
  } catch {
    return [];
  }
}

export function matchingPacks(packs: readonly RememberedPack[], search: string): RememberedPack[] {
  const needle = search.toLowerCase();
  return packs.filter((pack) => String(pack.title ?? '').toLowerCase().includes(needle));
}
