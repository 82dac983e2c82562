// The interface's live picture of the backend and the one road to it: commands through `run`
// (local tasks for long operations, a snapshot reload after a change, failures as the current
// error) or `cancellableRequest`, and the backend's events merged into the same picture. The tasks,
// the snapshot, the error, the abandonable requests and the start-up work are each their own piece;
// this class runs the commands and routes the events between them.
import { normalizeError, type NormalizedError } from '../errors/normalize';
import type { GameLogStore } from './gameLogStore';
import type { Invoke, Listen, ShellEvent } from '../shell-adapter/adapter';
import { Listeners } from '../ui/store';
import { cancellableRequest } from './cancellableRequest';
import { cancelOperation } from './commands/accounts';
import type { RunOptions } from './commands/call';
import { ErrorState, type InterfaceError } from './errorState';
import * as events from './events';
import { OwnContentChanges } from './ownContentChanges';
import type { ProviderRegistry } from './providers';
import { SnapshotReloader, type BackendSnapshot } from './snapshotReloader';
import { scheduleStartupWork } from './startupWork';
import { TaskTracker } from './taskTracker';
import {
  contentInstallCommands,
  createLocalTask,
  isFinished,
  newUuid,
  noRefreshCommands,
  retryableCommands,
  trackedCommands,
  type ActivityTask,
  type TaskStore,
} from './tasks';

export type { InterfaceError } from './errorState';
export type { BackendSnapshot, SnapshotInstance } from './snapshotReloader';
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
  private readonly listeners = new Listeners();
  private readonly unlisteners: (() => void)[] = [];
  private readonly tracker: TaskTracker;
  private readonly snapshots: SnapshotReloader;
  private readonly errors = new ErrorState(() => this.changed());
  // The content installs of this page: each reloads the snapshot when it ends, so a
  // "content-changed" they cause needs no reload.
  private readonly ownChanges = new OwnContentChanges();
  private mounted = false;
  private readonly now: () => number;
  private readonly uuid: () => string;

  constructor(private readonly deps: BackendDeps) {
    this.now = deps.now ?? (() => Date.now() / 1000);
    this.uuid = deps.uuid ?? (() => newUuid());
    this.tracker = new TaskTracker(deps.tasks, this.now);
    this.snapshots = new SnapshotReloader({
      desktop: deps.desktop,
      invoke: deps.invoke,
      providers: deps.providers,
      taken: (answer) => {
        for (const task of answer?.tasks ?? []) this.tracker.merge(task);
        this.changed();
      },
    });
  }

  get desktop(): boolean {
    return this.deps.desktop;
  }

  get snapshot(): BackendSnapshot | null {
    return this.snapshots.current;
  }

  get error(): InterfaceError | null {
    return this.errors.current;
  }

  get tasks(): readonly ActivityTask[] {
    return this.tracker.list;
  }

  subscribe(listener: () => void): () => void {
    return this.listeners.subscribe(listener);
  }

  private changed(): void {
    this.listeners.notify();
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
        this.errors.set(normalizeError(error));
      }
    };
    const reloadShowingFailure = () => this.refresh().catch((error) => this.errors.set(normalizeError(error)));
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
      this.errors.set(normalizeError(payload));
      void reloadQuietly();
    });
    on(events.onMemoryAdjusted, (payload) =>
      this.errors.set({ ...normalizeError(payload), code: 'memory_adjusted' }),
    );
    on(events.onActivityTask, (task) => this.tracker.merge(task));
    on(events.onBackendProgress, (progress) => this.tracker.progress(progress));
    on(events.onProcessOutputBatch, (payload) =>
      this.deps.logs.pushBatch(payload, this.snapshots.instance(payload.id)),
    );
    on(events.onProcessOutput, (payload) =>
      this.deps.logs.push(payload, this.snapshots.instance(payload.id)),
    );
    await reloadShowingFailure();
  }

  stop(): void {
    this.mounted = false;
    for (const stop of this.unlisteners.splice(0)) stop();
    this.deps.tasks.cancelPending();
    this.deps.logs.dispose();
  }

  refresh(): Promise<BackendSnapshot | null> {
    return this.snapshots.reload();
  }

  // The local task a tracked command runs as, titled by its name or its instance's; at most one
  // modpack installation runs at a time.
  private startLocal(command: string, args: Record<string, unknown>): ActivityTask | null {
    if (!(command in trackedCommands)) return null;
    const title =
      (typeof args.name === 'string' && args.name) ||
      this.snapshots.instance(args.id)?.name ||
      (typeof args.title === 'string' && args.title) ||
      'Minecraft';
    const local = createLocalTask(command, args, title, this.now(), this.uuid());
    if (local.projectId && this.tracker.latestActive((t) => t.kind === 'install' && !!t.projectId))
      throw normalizeError({ code: 'operation_active', message: 'A modpack installation is already active' });
    this.tracker.merge(local);
    return local;
  }

  // Runs the command's preparation, which the task's cancel aborts, and answers the arguments with
  // what it added; the task takes the operation and instance those name.
  private async prepare(command: string, args: Record<string, unknown>, local: ActivityTask, prepare: NonNullable<RunOptions['prepare']>) {
    const controller = this.tracker.startPreparing(local.id);
    const extra = await prepare(controller.signal);
    this.tracker.donePreparing(local.id);
    if (controller.signal.aborted) return null;
    const merged = { ...args, ...(extra ?? {}) };
    const again = createLocalTask(command, merged, local.title, local.startedAt, local.id);
    const current = this.tracker.find(local.id) ?? local;
    this.tracker.merge({ ...current, operationId: again.operationId, instanceId: again.instanceId, versionId: again.versionId ?? current.versionId });
    return merged;
  }

  // A failed command as the current error, with Retry when the failure and the command allow it.
  private reportFailure(error: NormalizedError, command: string, args: Record<string, unknown>, merged: Record<string, unknown>, options: RunOptions, local: ActivityTask | null): void {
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
    this.errors.set(current, retryAvailable ? () => this.run(command, merged, options) : null);
  }

  async run<T = unknown>(command: string, args: Record<string, unknown> = {}, options: RunOptions = {}): Promise<T> {
    if (command === 'cancel_operation') {
      const target = this.tracker.latestActive((t) => t.id === args.id || t.operationId === args.id);
      if (target) {
        await this.cancelTask(target.id);
        return undefined as T;
      }
    }
    let merged = { ...args };
    const local = this.startLocal(command, args);
    let aborted = false;
    const endInstall =
      contentInstallCommands.has(command) && typeof args.id === 'string' ? this.ownChanges.begin(args.id) : null;
    try {
      if (options.prepare && local) {
        const prepared = await this.prepare(command, merged, local, options.prepare);
        if (prepared === null) {
          aborted = true;
          throw kCancelled;
        }
        merged = prepared;
      }
      const sent = local ? { ...merged, taskId: local.id } : merged;
      const result = await this.deps.invoke<T>(command, sent);
      if (local) this.tracker.finish(local.id, 'completed');
      if (!noRefreshCommands.has(command)) {
        // The command did what it was asked; a reload that fails afterwards is reported on its own
        // and never offers to run the command again.
        try {
          await this.refresh();
        } catch (reloadError) {
          if (options.reportError !== false)
            this.errors.set({ ...normalizeError(reloadError), command: 'backend_snapshot', retry_available: false });
        }
      }
      return result;
    } catch (thrown) {
      if (local && this.tracker.donePreparing(local.id)) aborted = true;
      const error = aborted ? normalizeError(kCancelled) : normalizeError(thrown);
      const cancelled = isCancellation(error);
      if (local) this.tracker.finish(local.id, cancelled ? 'cancelled' : 'failed', error);
      if (!cancelled && options.reportError !== false) this.reportFailure(error, command, args, merged, options, local);
      await this.refresh().catch(() => {});
      throw error;
    } finally {
      endInstall?.();
    }
  }

  async cancelTask(id: string): Promise<void> {
    const task = this.tracker.find(id);
    if (!task || isFinished(task) || task.cancelRequested || !task.cancellable) return;
    this.tracker.merge({ ...task, status: 'cancelling', cancelRequested: true });
    if (this.tracker.abortPreparing(id)) return;
    try {
      await cancelOperation(this.deps.invoke, { id });
    } catch (thrown) {
      const error = normalizeError(thrown);
      this.tracker.uncancel(id);
      this.errors.set(error);
      throw error;
    }
  }

  clearError(): void {
    this.errors.clear();
  }

  retryError(): Promise<unknown> {
    return this.errors.retryLast();
  }

  // A provider request the caller may abandon through `signal`.
  cancellableRequest<T = unknown>(command: string, args: Record<string, unknown>, signal?: AbortSignal): Promise<T> {
    return cancellableRequest<T>({ invoke: this.deps.invoke, providers: this.deps.providers, uuid: this.uuid }, command, args, signal);
  }

  // The start-up work, once the interface has shown itself. Desktop mode only.
  startupWork(setTimer: (run: () => void, ms: number) => unknown = setTimeout): void {
    if (!this.deps.desktop) return;
    scheduleStartupWork(
      {
        invoke: this.deps.invoke,
        providers: this.deps.providers,
        refresh: () => this.refresh(),
        started: () => this.mounted,
        snapshot: () => this.snapshots.current,
        subscribe: (listener) => this.subscribe(listener),
      },
      setTimer,
    );
  }
}
