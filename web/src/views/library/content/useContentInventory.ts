// The instance's content as the backend last reported it, and its worlds: read when the manager is
// shown for an instance, again when another view or the backend changes that instance's content,
// and replaced whole by the reply of every content command. The recent changes and additions are
// measured against a clock that advances every 30 seconds.
import { useEffect, useMemo, useState } from 'preact/hooks';

import { useBackend } from '../../../bridge/BackendProvider';
import { onContentChanged } from '../../../bridge/events';
import { OwnContentChanges } from '../../../bridge/ownContentChanges';
import { contentInventory, contentWorlds } from '../../../bridge/commands/content';
import { asState, emptyState, recentAdditions, recentChanges, type ContentState, type Item } from './content_logic';

const ignore = () => {};

export function useContentInventory(instanceId: string, onRefreshed: (items: readonly Item[]) => void) {
  const { run } = useBackend();
  const [state, setState] = useState<ContentState>(emptyState);
  const [worlds, setWorlds] = useState<{ name: string }[]>([]);
  const [now, setNow] = useState(() => Date.now() / 1000);
  // The instances an install started here is changing, while it runs.
  const own = useMemo(() => new OwnContentChanges(), []);

  useEffect(() => {
    const timer = setInterval(() => setNow(Date.now() / 1000), 30000);
    return () => clearInterval(timer);
  }, []);

  const take = (reply: unknown) => setState(asState(reply));
  const refresh = () =>
    contentInventory(run, { id: instanceId })
      .then((reply) => {
        const next = asState(reply);
        setState(next);
        onRefreshed(next.items);
      })
      .catch(ignore);

  useEffect(() => {
    void refresh();
    contentWorlds(run, { id: instanceId })
      .then((reply) => setWorlds(Array.isArray(reply) ? reply : []))
      .catch(ignore);
  }, [instanceId]);

  // The change of an install started here is skipped: its reply carries the new state.
  useEffect(() => {
    const stop = onContentChanged((event) => {
      if (event.payload?.id === instanceId && !own.isOwn(instanceId)) void refresh();
    });
    return stop;
  }, [instanceId]);

  return {
    state,
    items: state.items,
    worlds,
    recent: recentChanges(state.history, now),
    additions: recentAdditions(state.history, state.items, now),
    take,
    refresh,

    // Sends an install whose reply is the new state. A failed one leaves the state unknown, so the
    // inventory is read again.
    async install(send: () => Promise<unknown>): Promise<void> {
      try {
        take(await own.during(instanceId, send));
      } catch (thrown) {
        void refresh();
        throw thrown;
      }
    },
  };
}

export type ContentInventory = ReturnType<typeof useContentInventory>;
