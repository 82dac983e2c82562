// Home's choices: the greeting's period and name, and which instances the Continue row offers.
import type { SnapshotInstance } from '../../bridge/backend';
import { isFinished, type ActivityTask } from '../../bridge/tasks';

export type Period = 'morning' | 'day' | 'evening' | 'night';

export function greetingPeriod(hour: number): Period {
  if (hour >= 5 && hour <= 11) return 'morning';
  if (hour >= 12 && hour <= 17) return 'day';
  if (hour >= 18 && hour <= 22) return 'evening';
  return 'night';
}

interface Account {
  id?: unknown;
  username?: unknown;
  last_used?: unknown;
}

// The active account's user name: the one the settings name, else the most recently used (the later
// one on a tie). None when the named account is gone or there are no accounts.
export function playerName(accounts: readonly unknown[] | undefined, activeAccount: unknown): string | null {
  const list = (accounts ?? []) as Account[];
  let chosen: Account | undefined;
  if (typeof activeAccount === 'string' && activeAccount !== '') {
    chosen = list.find((a) => a.id === activeAccount);
  } else {
    for (const account of list) {
      const used = typeof account.last_used === 'number' ? account.last_used : 0;
      const best = typeof chosen?.last_used === 'number' ? chosen.last_used : 0;
      if (!chosen || used >= best) chosen = account;
    }
  }
  const name = typeof chosen?.username === 'string' ? chosen.username.trim() : '';
  return name === '' ? null : name;
}

export interface HomeInstance extends SnapshotInstance {
  internal?: boolean;
  installed?: number;
  version_name?: string;
  error?: unknown;
  last_server?: { address?: string; joined_at?: number } | null;
}

export interface ContinueEntry {
  instance: HomeInstance;
  server: boolean;
}

const num = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v : 0);

// The library list newest first (by last play, or installation when never played); the row is the
// server card of the instance that joined a server last, then the first three of the list.
export function continueEntries(instances: readonly HomeInstance[]): ContinueEntry[] {
  const list = instances
    .filter((i) => i.internal !== true)
    .sort((a, b) => num(b.last_played ?? b.installed) - num(a.last_played ?? a.installed));
  const withServer = list.filter((i) => i.last_server);
  const entries: ContinueEntry[] = [];
  if (withServer.length > 0) {
    const latest = withServer.reduce((best, i) => (num(i.last_server?.joined_at) > num(best.last_server?.joined_at) ? i : best));
    entries.push({ instance: latest, server: true });
  }
  return [...entries, ...list.slice(0, 3).map((instance) => ({ instance, server: false }))];
}

export type ContinueStatus = 'stoppingButton' | 'driveUnavailable' | 'preparing' | 'running' | 'repairNeeded' | null;

export function continueBusy(instance: HomeInstance, tasks: readonly ActivityTask[]): boolean {
  return tasks.some((t) => !isFinished(t) && t.operationId === instance.id);
}

export function continueStatus(instance: HomeInstance, busy: boolean): ContinueStatus {
  if (instance.status === 'stopping') return 'stoppingButton';
  if (instance.status === 'unavailable') return 'driveUnavailable';
  if (busy) return 'preparing';
  if (instance.status === 'running') return 'running';
  if (instance.error || instance.status === 'failed') return 'repairNeeded';
  return null;
}

export interface RememberedEntry {
  title?: string;
  description?: string;
  version_name?: string;
  installed_at?: string;
  [member: string]: unknown;
}

// Outside the desktop window the row is made of the modpacks this browser remembered installing:
// the three installed last (a missing or unreadable time counts as the oldest).
export function previewEntries<T extends RememberedEntry>(packs: readonly T[]): T[] {
  const time = (pack: T) => {
    const at = Date.parse(String(pack.installed_at ?? ''));
    return Number.isNaN(at) ? 0 : at;
  };
  return [...packs].sort((a, b) => time(b) - time(a)).slice(0, 3);
}
