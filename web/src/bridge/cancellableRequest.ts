// A provider request the caller may abandon. The provider it names must be available, else nothing
// is sent. With a signal the request carries an id of its own, and aborting the signal asks the
// backend to cancel that id; a signal already aborted sends nothing. Without a signal it is a plain
// command.
import type { Invoke } from '../shell-adapter/adapter';
import { cancelOperation } from './commands/accounts';
import type { ProviderRegistry } from './providers';

export interface CancellableRequestDeps {
  invoke: Invoke;
  providers: ProviderRegistry;
  uuid: () => string;
}

export async function cancellableRequest<T = unknown>(
  deps: CancellableRequestDeps,
  command: string,
  args: Record<string, unknown>,
  signal?: AbortSignal,
): Promise<T> {
  await deps.providers.requireProvider(args.provider as string | undefined);
  if (!signal) return deps.invoke<T>(command, args);
  if (signal.aborted) throw new DOMException('Request cancelled', 'AbortError');
  const requestId = 'provider-' + deps.uuid();
  const onAbort = () => {
    cancelOperation(deps.invoke, { id: requestId }).catch(() => {});
  };
  signal.addEventListener('abort', onAbort, { once: true });
  try {
    return await deps.invoke<T>(command, { ...args, requestId });
  } finally {
    signal.removeEventListener('abort', onAbort);
  }
}
