// The backend's snapshot as last read. Reloads may overlap; only the newest one sent is taken, so an
// older answer arriving late never replaces a newer one. The first read asks for local data only.
import type { Invoke } from '../shell-adapter/adapter';
import { backendSnapshot } from './commands/instances';
import type { ProviderRegistry } from './providers';
import type { ActivityTask } from './tasks';

export interface SnapshotInstance {
  id: string;
  name: string;
  minecraft?: string;
  loader?: string;
  status?: string;
  last_played?: number | null;
  [member: string]: unknown;
}

export interface BackendSnapshot {
  instances: SnapshotInstance[];
  accounts: unknown[];
  settings: { update_checks?: boolean; [member: string]: unknown };
  providers: unknown;
  activity: unknown[];
  data_folder: string;
  physical_memory_mb: number | null;
  tasks: ActivityTask[];
}

export interface SnapshotReloaderDeps {
  desktop: boolean;
  invoke: Invoke;
  providers: ProviderRegistry;
  // Told each snapshot taken, after the providers it names are updated.
  taken: (snapshot: BackendSnapshot | null) => void;
}

export class SnapshotReloader {
  private snapshot: BackendSnapshot | null = null;
  private sequence = 0;

  constructor(private readonly deps: SnapshotReloaderDeps) {}

  get current(): BackendSnapshot | null {
    return this.snapshot;
  }

  instance(id: unknown): SnapshotInstance | undefined {
    return this.snapshot?.instances.find((instance) => instance.id === id);
  }

  // Reads the snapshot; answers the current one when a newer reload was sent meanwhile, and nothing
  // in browser mode.
  async reload(): Promise<BackendSnapshot | null> {
    if (!this.deps.desktop) return null;
    const mine = ++this.sequence;
    const answer = await backendSnapshot<BackendSnapshot>(this.deps.invoke, { localOnly: this.snapshot === null });
    if (mine !== this.sequence) return this.snapshot;
    this.deps.providers.updateProviders(answer?.providers);
    this.snapshot = answer;
    this.deps.taken(answer);
    return answer;
  }
}
