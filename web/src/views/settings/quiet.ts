// Runs a command through the bridge, which shows a failure as the current error; the caller only
// needs to know whether it worked.
export function quiet<T>(work: Promise<T>): Promise<T | undefined> {
  return work.catch(() => undefined);
}
