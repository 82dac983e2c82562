// The tasks as this page knows them: the backend's reports merged by revision, the local tasks this
// page keeps for its long commands, and the abort of a local task whose command is still being
// prepared. Every change of the list is published to the task store.
import type { NormalizedError } from '../errors/normalize';
import { isFinished, mergeTask, type ActivityTask, type TaskStore } from './tasks';

export class TaskTracker {
  private current: readonly ActivityTask[] = [];
  private readonly controllers = new Map<string, AbortController>();

  constructor(
    private readonly store: TaskStore,
    private readonly now: () => number,
  ) {}

  get list(): readonly ActivityTask[] {
    return this.current;
  }

  find(id: string): ActivityTask | undefined {
    return this.current.find((t) => t.id === id);
  }

  // The newest unfinished task that `match` picks.
  latestActive(match: (task: ActivityTask) => boolean): ActivityTask | undefined {
    return [...this.current].reverse().find((t) => !isFinished(t) && match(t));
  }

  merge(task: ActivityTask): void {
    const next = mergeTask(this.current, task);
    if (next === this.current) return;
    this.current = next;
    this.store.publish(next);
  }

  // Puts a record in place whatever its revision.
  private replace(id: string, make: (task: ActivityTask) => ActivityTask): void {
    this.current = this.current.map((t) => (t.id === id ? make(t) : t));
    this.store.publish(this.current);
  }

  // The backend's progress of an operation, on the newest unfinished task running it; a task the
  // backend already reports on itself keeps its own figures.
  progress(p: Record<string, unknown>): void {
    const task = this.latestActive((t) => t.operationId === p.id);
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

  // Ends a local task still running.
  finish(id: string, status: 'completed' | 'cancelled' | 'failed', error?: NormalizedError): void {
    const task = this.find(id);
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
    this.replace(id, () => finished);
  }

  // Takes back a cancellation the backend refused, while the task still runs.
  uncancel(id: string): void {
    const current = this.find(id);
    // The revision rule would keep the cancelling record; this one is the same report undone.
    if (current && !isFinished(current)) this.replace(id, (t) => ({ ...t, status: 'running', cancelRequested: false }));
  }

  // The abort of a local task while its command is prepared, until `donePreparing`.
  startPreparing(id: string): AbortController {
    const controller = new AbortController();
    this.controllers.set(id, controller);
    return controller;
  }

  // Whether the task was aborted while it was prepared; it is no longer preparing.
  donePreparing(id: string): boolean {
    const aborted = this.controllers.get(id)?.signal.aborted === true;
    this.controllers.delete(id);
    return aborted;
  }

  // Aborts the preparing of the task; false when it is not being prepared.
  abortPreparing(id: string): boolean {
    const controller = this.controllers.get(id);
    if (!controller) return false;
    controller.abort();
    return true;
  }
}
