// The start-up work, once the interface has shown itself: the accounts restored after 250 ms, then
// the snapshot reloaded while the backend is still started; the pack updates checked once, 6 s after
// the first snapshot that has update checks on. Every failure is ignored: the next snapshot shows the
// accounts as they are, and a failed update check waits for the next start.
import type { Invoke } from '../shell-adapter/adapter';
import { restoreAccounts } from './commands/accounts';
import { checkModpackUpdates } from './commands/instances';
import type { ProviderRegistry } from './providers';
import type { BackendSnapshot } from './snapshotReloader';

export interface StartupWorkDeps {
  invoke: Invoke;
  providers: ProviderRegistry;
  refresh: () => Promise<unknown>;
  // Whether the backend is still started.
  started: () => boolean;
  snapshot: () => BackendSnapshot | null;
  // Told of every change of the backend's picture; answers the unsubscribe.
  subscribe: (listener: () => void) => () => void;
}

export function scheduleStartupWork(deps: StartupWorkDeps, setTimer: (run: () => void, ms: number) => unknown): void {
  setTimer(async () => {
    try {
      await deps.refresh();
      await restoreAccounts(deps.invoke);
      if (deps.started()) await deps.refresh();
    } catch {
      // Nothing to tell: the next snapshot shows the accounts as they are.
    }
  }, 250);
  let checked = false;
  const check = () => {
    if (checked || deps.snapshot()?.settings?.update_checks !== true) return false;
    checked = true;
    setTimer(async () => {
      try {
        await checkModpackUpdates(deps.invoke, { allowedProviders: deps.providers.allowedProviders });
        await deps.refresh();
      } catch {
        // Update checks are a courtesy; a failure waits for the next start.
      }
    }, 6000);
    return true;
  };
  if (!check()) {
    const stop = deps.subscribe(() => {
      if (check()) stop();
    });
  }
}
