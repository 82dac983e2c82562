// What the problem dialog shows for an error besides its family texts: the subject, the operations
// in use and the running games.
import type { InterfaceError, SnapshotInstance } from '../bridge/backend';
import { isFinished, type ActivityTask } from '../bridge/tasks';
import type { ErrorFamily } from '../texts/errors';

const kOperationFamilies = new Set<ErrorFamily>(['tasksRunning', 'resource', 'operationActive', 'storageInUse', 'finalizing']);
const kGameFamilies = new Set<ErrorFamily>(['gameRunning', 'accountGame']);

export interface ProblemFacts {
  stopCase: boolean;
  instance?: SnapshotInstance;
  subject?: string;
  operations: ActivityTask[];
  games: SnapshotInstance[];
  retry: boolean;
}

export function problemFacts(
  detail: InterfaceError,
  family: ErrorFamily,
  instances: readonly SnapshotInstance[],
  tasks: readonly ActivityTask[],
): ProblemFacts {
  const instance = instances.find((i) => i.id === detail.instance_id);
  const task = tasks.find((t) => t.id === detail.task_id);
  const subject = instance?.name ?? task?.title ?? (typeof detail.subject === 'string' ? detail.subject : undefined);
  let operations: ActivityTask[] = [];
  if (kOperationFamilies.has(family)) {
    const unfinished = tasks.filter((t) => !isFinished(t));
    const all = !detail.instance_id || detail.code === 'tasks_running' || detail.code === 'storage_in_use';
    operations = all ? unfinished : unfinished.filter((t) => t.instanceId === detail.instance_id || t.id === detail.task_id);
  }
  const games = kGameFamilies.has(family) ? instances.filter((i) => i.status === 'running' || i.status === 'stopping') : [];
  return {
    stopCase: detail.code === 'stop_pending',
    instance,
    subject,
    operations,
    games,
    retry: detail.retryable === true && detail.retry_available === true,
  };
}
