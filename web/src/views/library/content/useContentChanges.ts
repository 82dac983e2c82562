// Switching installed content on and off, removing it and rolling the last change back, with the
// confirmation the removal, the rollback and the disabling of recent additions ask for. The dialog
// closes only once its command has succeeded.
import { useState } from 'preact/hooks';

import { useBackend } from '../../../bridge/BackendProvider';
import { contentAction, contentRollback } from '../../../bridge/commands/content';
import type { BusyWith } from './useContentWork';

export type ConfirmKind = 'remove' | 'rollback' | 'disableRecent';

export function useContentChanges(instanceId: string, take: (reply: unknown) => void, busyWith: BusyWith, clearSelection: () => void) {
  const { run } = useBackend();
  const [confirm, setConfirm] = useState<ConfirmKind | null>(null);
  const [removeUnused, setRemoveUnused] = useState(false);

  const act = (ids: string[], action: 'enable' | 'disable' | 'remove') =>
    busyWith(async () => {
      take(await contentAction(run, { id: instanceId, ids, action }));
      clearSelection();
      setConfirm(null);
    });

  return {
    confirm,
    removeUnused,
    setRemoveUnused,
    act,
    ask: (kind: 'rollback' | 'disableRecent') => setConfirm(kind),
    close: () => setConfirm(null),

    // The removal starts with its unused dependencies left out.
    askRemove() {
      setRemoveUnused(false);
      setConfirm('remove');
    },

    rollback: () =>
      busyWith(async () => {
        take(await contentRollback(run, { id: instanceId }));
        setConfirm(null);
      }),
  };
}

export type ContentChanges = ReturnType<typeof useContentChanges>;
