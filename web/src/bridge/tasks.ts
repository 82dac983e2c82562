// The interface's task records: the backend's operations as its events, progress reports and
// snapshots describe them, and the local tasks the bridge makes for tracked commands before the
// backend has said anything.
import type { NormalizedError } from '../errors/normalize';
import { Listeners, type Listener } from '../ui/store';
import { packInstallCommands, trackedCommands } from './commands/table';
import { advanceMeter, meterPercent, type MeterState } from './progress_meter';

export type TaskKind = 'download' | 'install' | 'update' | 'repair' | 'launch';
export type TaskStatus = 'running' | 'cancelling' | 'completed' | 'cancelled' | 'failed';

export interface ActivityTask {
  revision: number;
  id: string;
  operationId: string;
  kind: TaskKind;
  title: string;
  provider?: string | null;
  projectId?: string | null;
  versionId?: string | null;
  instanceId?: string | null;
  status: TaskStatus;
  stage: string;
  startedAt: number;
  updatedAt: number;
  cancellable: boolean;
  cancelRequested: boolean;
  completed: number;
  total: number;
  downloaded: number;
  bytesTotal: number;
  percent: number;
  speed: number;
  currentFile: string;
  error?: Partial<NormalizedError> | null;
  // The page's own reading of the reports so far, for the one rising figure a task shows.
  meter?: MeterState;
}

// The command sets the bridge acts on come from the program's command table.
export { contentInstallCommands, noRefreshCommands, retryableCommands, trackedCommands } from './commands/table';

export const kFinishedKeep = 99;

export function isFinished(task: Pick<ActivityTask, 'status'>): boolean {
  return task.status === 'completed' || task.status === 'cancelled' || task.status === 'failed';
}

// A version-4 UUID from the platform's random source (randomUUID needs a secure context, which the
// desktop window's own scheme may not count as).
export function newUuid(random: (bytes: Uint8Array) => Uint8Array = (b) => crypto.getRandomValues(b)): string {
  const bytes = random(new Uint8Array(16));
  bytes[6] = (bytes[6] & 0x0f) | 0x40;
  bytes[8] = (bytes[8] & 0x3f) | 0x80;
  const hex = [...bytes].map((b) => b.toString(16).padStart(2, '0')).join('');
  return `${hex.slice(0, 8)}-${hex.slice(8, 12)}-${hex.slice(12, 16)}-${hex.slice(16, 20)}-${hex.slice(20)}`;
}

const asText = (value: unknown) => (value === undefined || value === null ? '' : String(value));

// The local task of a tracked command, shown at once while the backend starts the operation.
export function createLocalTask(
  command: string,
  args: Record<string, unknown>,
  title: string,
  now: number,
  id: string = newUuid(),
): ActivityTask {
  const pack = Object.hasOwn(packInstallCommands, command) ? packInstallCommands[command] : undefined;
  let operationId: string;
  if (args.requestId !== undefined && args.requestId !== null) operationId = asText(args.requestId);
  else if (args.id !== undefined && args.id !== null) operationId = asText(args.id);
  else if (pack === 'curseforge') operationId = `curseforge-${asText(args.projectId)}-${asText(args.fileId)}`;
  else operationId = `${asText(args.projectId)}-${asText(args.versionId)}`;
  const task: ActivityTask = {
    revision: 0,
    id,
    operationId,
    kind: trackedCommands[command] ?? 'install',
    title,
    instanceId: operationId,
    status: 'running',
    stage: 'preparing',
    startedAt: now,
    updatedAt: now,
    cancellable: true,
    cancelRequested: false,
    completed: 0,
    total: 0,
    downloaded: 0,
    bytesTotal: 0,
    percent: 0,
    speed: 0,
    currentFile: '',
  };
  if (pack !== undefined) {
    task.provider = pack;
    task.projectId = asText(args.projectId);
    const version = args.versionId ?? args.fileId;
    if (version !== undefined && version !== null) task.versionId = asText(version);
  }
  return task;
}

// The list with one incoming report merged in. A report for a finished task, or one older than the
// task held, changes nothing; a new task goes after the unfinished ones and the newest finished ones.
export function mergeTask(list: readonly ActivityTask[], incoming: ActivityTask): readonly ActivityTask[] {
  const index = list.findIndex((task) => task.id === incoming.id);
  const existing = index >= 0 ? list[index] : undefined;
  if (existing && (isFinished(existing) || existing.revision > incoming.revision)) return list;
  const percent = Number.isFinite(incoming.percent) ? Math.min(100, Math.max(0, incoming.percent)) : 0;
  const merged: ActivityTask = {
    ...incoming,
    provider: incoming.provider ?? existing?.provider,
    projectId: incoming.projectId ?? existing?.projectId,
    versionId: incoming.versionId ?? existing?.versionId,
    percent,
  };
  const meter = advanceMeter(existing?.meter, merged);
  if (meter) merged.meter = meter;
  else delete merged.meter;
  if (merged.provider === undefined) delete merged.provider;
  if (merged.projectId === undefined) delete merged.projectId;
  if (merged.versionId === undefined) delete merged.versionId;
  if (existing?.cancelRequested && !isFinished(merged)) {
    merged.cancelRequested = true;
    merged.status = 'cancelling';
  }
  if (existing) {
    const out = [...list];
    out[index] = merged;
    return out;
  }
  const unfinished = list.filter((task) => !isFinished(task));
  const finished = list.filter(isFinished).slice(-kFinishedKeep);
  return [...unfinished, ...finished, merged];
}

// The percent that a task's bar and figure show: rising from the first report to the last, and 100
// only once the task has finished.
export function shownPercent(task: ActivityTask): number {
  return meterPercent(task.meter, isFinished(task));
}

// What the lists of operations and the buttons that depend on them redraw for.
export function lifecycleSignature(list: readonly ActivityTask[]): string {
  return list
    .map((t) =>
      [t.id, t.operationId, t.instanceId, t.projectId, t.versionId, t.title, t.status, t.cancellable, t.cancelRequested]
        .map((v) => (v === undefined || v === null ? '' : String(v)))
        .join('|'),
    )
    .join(';');
}

// The task list for views: the live list notifies at most once per interval; the lifecycle list
// only when an operation starts, ends, or changes its status, cancellation or identity.
export class TaskStore {
  live: readonly ActivityTask[] = [];
  lifecycle: readonly ActivityTask[] = [];
  private signature = '';
  private readonly liveListeners = new Listeners();
  private readonly lifecycleListeners = new Listeners();
  private timer: ReturnType<typeof setTimeout> | null = null;

  constructor(private readonly interval = 80) {}

  publish(list: readonly ActivityTask[]): void {
    this.live = list;
    const signature = lifecycleSignature(list);
    if (signature !== this.signature) {
      this.signature = signature;
      this.lifecycle = list;
      this.lifecycleListeners.notify();
    }
    if (this.timer === null)
      this.timer = setTimeout(() => {
        this.timer = null;
        this.liveListeners.notify();
      }, this.interval);
  }

  subscribeLive(listener: Listener): () => void {
    return this.liveListeners.subscribe(listener);
  }

  subscribeLifecycle(listener: Listener): () => void {
    return this.lifecycleListeners.subscribe(listener);
  }

  // Drops a pending live notification.
  cancelPending(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
  }
}

export const taskStore = new TaskStore();
