// Whether the content manager may start something: its own operation running, a running task of
// the instance, and the instance's state.
import { useState } from 'preact/hooks';

import { useLiveTasks } from '../../../bridge/BackendProvider';
import { isFinished } from '../../../bridge/tasks';
import type { ContentInstance } from './content_logic';

// One operation of the manager at a time; its failure has been reported by the bridge and only ends
// the busy state.
export function useBusy() {
  const [busy, setBusy] = useState(false);

  async function busyWith(operation: () => Promise<unknown>): Promise<void> {
    setBusy(true);
    try {
      await operation();
    } catch {
      // The bridge has reported it.
    } finally {
      setBusy(false);
    }
  }

  return { busy, setBusy, busyWith };
}

export type BusyWith = ReturnType<typeof useBusy>['busyWith'];

// Interaction stops while the manager works or a task of the instance runs; changes stop also while
// the game runs or the instance cannot be used.
export function useContentLocks(instance: ContentInstance, working: boolean) {
  const live = useLiveTasks();
  const activeTask = live.find((task) => task.operationId === instance.id && !isFinished(task)) ?? null;
  const interactionLocked = working || activeTask !== null;
  const changeLocked = interactionLocked || ['running', 'stopping', 'unavailable'].includes(instance.status ?? '');
  return { activeTask, interactionLocked, changeLocked };
}

export type ContentLocks = ReturnType<typeof useContentLocks>;
