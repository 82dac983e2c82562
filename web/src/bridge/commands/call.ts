// What every typed command is sent through: the bridge's `run` (tasks, reload, current error), its
// `cancellableRequest`, or the shell adapter's plain `invoke`. A typed command passes exactly the
// arguments it was given, so a command sent without arguments or options is sent without them.
// How `run` sends a command: `prepare` gathers more arguments first (cancelling the command's task
// aborts its signal), and `reportError: false` keeps a failure from becoming the current error.
export interface RunOptions {
  prepare?: (signal: AbortSignal) => Promise<Record<string, unknown> | void>;
  reportError?: boolean;
}

export type Call = (command: string, args?: Record<string, unknown>, options?: RunOptions) => Promise<unknown>;
export type Request = (command: string, args: Record<string, unknown>, signal?: AbortSignal) => Promise<unknown>;

export function send<T>(call: Call, command: string, args?: object, options?: RunOptions): Promise<T> {
  const sent = args as Record<string, unknown> | undefined;
  if (options !== undefined) return call(command, sent ?? {}, options) as Promise<T>;
  return (sent === undefined ? call(command) : call(command, sent)) as Promise<T>;
}

export function ask<T>(request: Request, command: string, args: object, signal?: AbortSignal): Promise<T> {
  return request(command, args as Record<string, unknown>, signal) as Promise<T>;
}
