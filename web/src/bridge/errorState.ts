// The interface's current error, one at a time, with the way to run again what failed when the
// failure offers it. Every change is told to the owner.
import type { NormalizedError } from '../errors/normalize';

// The current error: the normalised failure plus, for a failed command, what was run.
export type InterfaceError = NormalizedError;

export class ErrorState {
  private error: InterfaceError | null = null;
  private retry: (() => Promise<unknown>) | null = null;

  constructor(private readonly changed: () => void) {}

  get current(): InterfaceError | null {
    return this.error;
  }

  set(error: InterfaceError | null, retry: (() => Promise<unknown>) | null = null): void {
    this.error = error;
    this.retry = retry;
    this.changed();
  }

  clear(): void {
    this.set(null);
  }

  // Clears the error, then runs again what failed, if the failure offered that.
  async retryLast(): Promise<unknown> {
    const retry = this.retry;
    this.set(null);
    return retry ? retry() : undefined;
  }
}
