// The interface's live picture of the backend and the one road to it: commands through `run`
// (local tasks for long operations, a snapshot reload after a change, failures as the current
// error) or `cancellableRequest`, and the backend's events merged into the same picture.
import { normalizeError, type NormalizedError } from '../errors/normalize';
import type { GameLogStore } from './gameLogStore';
import type { Invoke, Listen, ShellEvent } from '../shell-adapter/adapter';
import { Listeners } from '../ui/store';
import { cancelOperation, restoreAccounts } from './commands/accounts';
import type { RunOptions } from './commands/call';
import { backendSnapshot, checkModpackUpdates } from './commands/instances';
import * as events from './events';
import { OwnContentChanges } from './ownContentChanges';
import type { ProviderRegistry } from './providers';
import {
  contentInstallCommands,
  createLocalTask,
  isFinished,
  mergeTask,
  newUuid,
  noRefreshCommands,
  retryableCommands,
  trackedCommands,
  type ActivityTask,
  type TaskStore,
} from './tasks';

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

// The current error: the normalised failure plus, for a failed `run`, what was run.
export type InterfaceError = NormalizedError;

export interface BackendDeps {
  desktop: boolean;
  invoke: Invoke;
  listen: Listen;
  tasks: TaskStore;
  providers: ProviderRegistry;
  logs: GameLogStore;
  now?: () => number;
  uuid?: () => string;
}

const kCancelled = { code: 'cancelled', message: 'Operation cancelled' };

// A cancellation is told by its code, or by its stage when it came without a code.
const isCancellation = (error: NormalizedError) =>
  error.code === 'cancelled' || (error.code === 'unknown' && error.stage === 'cancelled');

export class Backend {
  snapshot: BackendSnapshot | null = null;
  error: InterfaceError | null = null;
  private retry: (() => Promise<unknown>) | null = null;
  private list: readonly ActivityTask[] = [];
  private readonly controllers = new Map<string, AbortController>();
  private sequence = 0;
  private readonly listeners = new Listeners();
  private readonly unlisteners: (() => void)[] = [];
  // The content installs of this page: each reloads the snapshot when it ends, so a
  // "content-changed" they cause needs no reload.
  private readonly ownChanges = new OwnContentChanges();
  private mounted = false;
  private readonly now: () => number;
  private readonly uuid: () => string;

  constructor(private readonly deps: BackendDeps) {
    this.now = deps.now ?? (() => Date.now() / 1000);
    this.uuid = deps.uuid ?? (() => newUuid());
  }

  get desktop(): boolean {
    return this.deps.desktop;
  }

  get tasks(): readonly ActivityTask[] {
    return this.list;
  }

  subscribe(listener: () => void): () => void {
    return this.listeners.subscribe(listener);
  }

  private changed(): void {
    this.listeners.notify();
  }

  private setError(error: InterfaceError | null, retry: (() => Promise<unknown>) | null = null): void {
    this.error = error;
    this.retry = retry;
    this.changed();
  }

  private merge(task: ActivityTask): void {
    const next = mergeTask(this.list, task);
    if (next === this.list) return;
    this.list = next;
    this.deps.tasks.publish(next);
  }

  private instance(id: unknown): SnapshotInstance | undefined {
    return this.snapshot?.instances.find((instance) => instance.id === id);
  }

  // Subscribes to the backend's events, then loads the first snapshot. Desktop mode only.
  async start(): Promise<void> {
    if (!this.deps.desktop) return;
    this.mounted = true;
    const on = <T>(subscribe: (handler: (event: ShellEvent<T>) => void, to: Listen) => () => void, handler: (payload: T) => void) => {
      try {
        const stop = subscribe((event) => handler(event.payload), this.deps.listen);
        if (this.mounted) this.unlisteners.push(stop);
        else stop();
      } catch (error) {
        this.setError(normalizeError(error));
      }
    };
    const reloadShowingFailure = () => this.refresh().catch((error) => this.setError(normalizeError(error)));
    const reloadQuietly = () => this.refresh().catch(() => {});
    on(events.onInstancesChanged, reloadShowingFailure);
    on(events.onProcessExited, (payload) => {
      this.deps.logs.finish(payload.id, payload.status);
      void reloadQuietly();
    });
    on<{ id?: unknown } | null>(events.onContentChanged, (payload) => {
      if (!this.ownChanges.isOwn(payload?.id)) void reloadQuietly();
    });
    on(events.onBackendError, (payload) => {
      this.setError(normalizeError(payload));
      void reloadQuietly();
    });
    on(events.onMemoryAdjusted, (payload) =>
      this.setError({ ...normalizeError(payload), code: 'memory_adjusted' }),
    );
    on(events.onActivityTask, (task) => this.merge(task));
    on(events.onBackendProgress, (progress) => this.progress(progress));
    on(events.onProcessOutputBatch, (payload) =>
      this.deps.logs.pushBatch(payload, this.instance(payload.id)),
    );
    on(events.onProcessOutput, (payload) =>
      this.deps.logs.push(payload, this.instance(payload.id)),
    );
    await reloadShowingFailure();
  }

  stop(): void {
    this.mounted = false;
    for (const stop of this.unlisteners.splice(0)) stop();
    this.deps.tasks.cancelPending();
    this.deps.logs.dispose();
  }

  private progress(p: Record<string, unknown>): void {
    const task = [...this.list].reverse().find((t) => !isFinished(t) && t.operationId === p.id);
    if (!task || task.revision !== 0) return;
    this.merge({
      ...task,
      stage: String(p.stage ?? task.stage),
      currentFile: String(p.file ?? ''),
      completed: Number(p.completed ?? 0),
      total: Number(p.total ?? 0),
      downloaded: Number(p.downloaded ?? 0),
      bytesTotal: Number(p.bytes_total ?? 0),
      percent: Number(p.percent ?? 0),
      speed: Number(p.speed ?? 0),
    });
  }

  async refresh(): Promise<BackendSnapshot | null> {
    if (!this.deps.desktop) return null;
    const mine = ++this.sequence;
    const answer = await backendSnapshot<BackendSnapshot>(this.deps.invoke, { localOnly: this.snapshot === null });
    if (mine !== this.sequence) return this.snapshot;
    this.deps.providers.updateProviders(answer?.providers);
    this.snapshot = answer;
    for (const task of answer?.tasks ?? []) this.merge(task);
    this.changed();
    return answer;
  }

  private finishLocal(id: string, status: 'completed' | 'cancelled' | 'failed', error?: NormalizedError): void {
    const task = this.list.find((t) => t.id === id);
    if (!task || isFinished(task)) return;
    const finished: ActivityTask = {
      ...task,
      status,
      cancellable: false,
      currentFile: '',
      speed: 0,
      updatedAt: this.now(),
    };
    if (status === 'failed' && error)
      finished.error = { code: error.code, message: error.message ?? String(error), context: error.context };
    // A local report is never older than the backend's own; it keeps the revision it has.
    this.list = this.list.map((t) => (t.id === id ? finished : t));
    this.deps.tasks.publish(this.list);
  }

  async run<T = unknown>(command: string, args: Record<string, unknown> = {}, options: RunOptions = {}): Promise<T> {
    if (command === 'cancel_operation') {
      const target = [...this.list].reverse().find((t) => !isFinished(t) && (t.id === args.id || t.operationId === args.id));
      if (target) {
        await this.cancelTask(target.id);
        return undefined as T;
      }
    }
    let merged = { ...args };
    let local: ActivityTask | null = null;
    if (command in trackedCommands) {
      const title =
        (typeof args.name === 'string' && args.name) ||
        this.instance(args.id)?.name ||
        (typeof args.title === 'string' && args.title) ||
        'Minecraft';
      local = createLocalTask(command, args, title, this.now(), this.uuid());
      if (local.projectId && this.list.some((t) => !isFinished(t) && t.kind === 'install' && t.projectId))
        throw normalizeError({ code: 'operation_active', message: 'A modpack installation is already active' });
      this.merge(local);
    }
    let aborted = false;
    const endInstall =
      contentInstallCommands.has(command) && typeof args.id === 'string' ? this.ownChanges.begin(args.id) : null;
    try {
      if (options.prepare && local) {
        const controller = new AbortController();
        this.controllers.set(local.id, controller);
        const extra = await options.prepare(controller.signal);
        this.controllers.delete(local.id);
        if (controller.signal.aborted) {
          aborted = true;
          throw kCancelled;
        }
        merged = { ...merged, ...(extra ?? {}) };
        const again = createLocalTask(command, merged, local.title, local.startedAt, local.id);
        const current = this.list.find((t) => t.id === local!.id) ?? local;
        this.merge({ ...current, operationId: again.operationId, instanceId: again.instanceId, versionId: again.versionId ?? current.versionId });
      }
      const sent = local ? { ...merged, taskId: local.id } : merged;
      const result = await this.deps.invoke<T>(command, sent);
      if (local) this.finishLocal(local.id, 'completed');
      if (!noRefreshCommands.has(command)) {
        // The command did what it was asked; a reload that fails afterwards is reported on its own
        // and never offers to run the command again.
        try {
          await this.refresh();
        } catch (reloadError) {
          if (options.reportError !== false)
            this.setError({ ...normalizeError(reloadError), command: 'backend_snapshot', retry_available: false });
        }
      }
      return result;
    } catch (thrown) {
      if (local) {
        if (this.controllers.get(local.id)?.signal.aborted) aborted = true;
        this.controllers.delete(local.id);
      }
      const error = aborted ? normalizeError(kCancelled) : normalizeError(thrown);
      const cancelled = isCancellation(error);
      if (local) this.finishLocal(local.id, cancelled ? 'cancelled' : 'failed', error);
      if (!cancelled && options.reportError !== false) {
        const retryAvailable = error.retryable === true && retryableCommands.has(command);
        const current: InterfaceError = {
          ...error,
          command,
          task_id: local?.id,
          instance_id: (local?.instanceId ?? (typeof args.id === 'string' ? args.id : undefined)) || undefined,
          retry_available: retryAvailable,
        };
        if (current.task_id === undefined) delete current.task_id;
        if (current.instance_id === undefined) delete current.instance_id;
        this.setError(current, retryAvailable ? () => this.run(command, merged, options) : null);
      }
      await this.refresh().catch(() => {});
      throw error;
    } finally {
      endInstall?.();
    }
  }

  async cancelTask(id: string): Promise<void> {
    const task = this.list.find((t) => t.id === id);
    if (!task || isFinished(task) || task.cancelRequested || !task.cancellable) return;
    this.merge({ ...task, status: 'cancelling', cancelRequested: true });
    const controller = this.controllers.get(id);
    if (controller) {
      controller.abort();
      return;
    }
    try {
      await cancelOperation(this.deps.invoke, { id });
    } catch (thrown) {
      const error = normalizeError(thrown);
      const current = this.list.find((t) => t.id === id);
      if (current && !isFinished(current)) {
        // The revision rule would keep the cancelling record; this one is the same report undone.
        this.list = this.list.map((t) => (t.id === id ? { ...t, status: 'running', cancelRequested: false } : t));
        this.deps.tasks.publish(this.list);
      }
      this.setError(error);
      throw error;
    }
  }

  clearError(): void {
    this.setError(null);
  }

  async retryError(): Promise<unknown> {
    const retry = this.retry;
    this.setError(null);
    return retry ? retry() : undefined;
  }

  async cancellableRequest<T = unknown>(command: string, args: Record<string, unknown>, signal?: AbortSignal): Promise<T> {
    await this.deps.providers.requireProvider(args.provider as string | undefined);
    if (!signal) return this.deps.invoke<T>(command, args);
    if (signal.aborted) throw new DOMException('Request cancelled', 'AbortError');
    const requestId = 'provider-' + this.uuid();
    const onAbort = () => {
      cancelOperation(this.deps.invoke, { id: requestId }).catch(() => {});
    };
    signal.addEventListener('abort', onAbort, { once: true });
    try {
      return await this.deps.invoke<T>(command, { ...args, requestId });
    } finally {
      signal.removeEventListener('abort', onAbort);
    }
  }

  // The start-up work, once the interface has shown itself: accounts restored after 250 ms, pack
  // updates checked after 6 s while update checks are on. Every failure is ignored.
  startupWork(setTimer: (run: () => void, ms: number) => unknown = setTimeout): void {
    if (!this.deps.desktop) return;
    setTimer(async () => {
      try {
        await this.refresh();
        await restoreAccounts(this.deps.invoke);
        if (this.mounted) await this.refresh();
      } catch {
        // Nothing to tell: the next snapshot shows the accounts as they are.
      }
    }, 250);
    let checked = false;
    const check = () => {
      if (checked || this.snapshot?.settings?.update_checks !== true) return false;
      checked = true;
      setTimer(async () => {
        try {
          await checkModpackUpdates(this.deps.invoke, { allowedProviders: this.deps.providers.allowedProviders });
          await this.refresh();
        } catch {
          // Update checks are a courtesy; a failure waits for the next start.
        }
      }, 6000);
      return true;
    };
    if (!check()) {
      const stop = this.subscribe(() => {
        if (check()) stop();
      });
    }
  }
}
