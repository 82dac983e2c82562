// The provider projects' icons that instances without an icon of their own fall back to. One
// lookup per project is shared by every card that asks while it is fresh: a project without an
// icon is asked again after a minute, one with an icon after an hour, and at most 64 projects are
// remembered (the oldest inserted goes first).
import { secureLink } from './links';

export type FetchIcon = (provider: string, projectId: string, signal: AbortSignal) => Promise<unknown>;

interface Entry {
  expires: number;
  icon: Promise<string | null>;
}

export const kIconCacheSize = 64;
export const kIconRetryMs = 60_000;
export const kIconKeepMs = 3_600_000;
export const kIconLookupTimeoutMs = 8_000;

export class ProjectIconCache {
  private readonly entries = new Map<string, Entry>();

  constructor(
    private readonly now: () => number = Date.now,
    private readonly timeout: (ms: number) => AbortSignal = (ms) => AbortSignal.timeout(ms),
  ) {}

  get size(): number {
    return this.entries.size;
  }

  // The secure address of the project's icon, or null. `fetchIcon` answers the project's
  // `icon_url` and is called only when no fresh entry holds the project.
  lookup(provider: string, projectId: string, fetchIcon: FetchIcon): Promise<string | null> {
    const key = `${provider}:${projectId}`;
    const cached = this.entries.get(key);
    if (cached && cached.expires > this.now()) return cached.icon;
    const entry: Entry = { expires: this.now() + kIconRetryMs, icon: Promise.resolve(null) };
    entry.icon = fetchIcon(provider, projectId, this.timeout(kIconLookupTimeoutMs)).then(
      (answer) => {
        const icon = typeof answer === 'string' ? secureLink(answer) : null;
        if (icon !== null) entry.expires = this.now() + kIconKeepMs;
        return icon;
      },
      () => null,
    );
    this.entries.delete(key);
    if (this.entries.size >= kIconCacheSize) this.entries.delete(this.entries.keys().next().value as string);
    this.entries.set(key, entry);
    return entry.icon;
  }
}

export const projectIcons = new ProjectIconCache();
