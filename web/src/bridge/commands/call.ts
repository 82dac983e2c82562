// What every typed command is sent through: the bridge's `run` (tasks, reload, current error), its
// `cancellableRequest`, or the shell adapter's plain `invoke`. A typed command passes exactly the
// arguments it was given, so a command sent without arguments or options is sent without them.
// Names, arguments and the replies the program describes come from the program's command table
// (./table, generated); a typed function is one line over `send` or `ask`.
import type { CommandArgs, CommandName, CommandReplies, ProviderRequestCommand } from './table';

// How `run` sends a command: `prepare` gathers more arguments first (cancelling the command's task
// aborts its signal), and `reportError: false` keeps a failure from becoming the current error.
export interface RunOptions {
  prepare?: (signal: AbortSignal) => Promise<Record<string, unknown> | void>;
  reportError?: boolean;
}

export type Call = (command: string, args?: Record<string, unknown>, options?: RunOptions) => Promise<unknown>;
export type Request = (command: string, args: Record<string, unknown>, signal?: AbortSignal) => Promise<unknown>;

// Holds every key of a declaration to a command of the table.
type OfCommands<T extends { [K in keyof T]: K extends CommandName ? unknown : never }> = T;

// The replies the page declares for commands whose reply the program's types do not describe.
type DeclaredReplies = OfCommands<{
  begin_microsoft_login: { id: string; url: string };
  change_storage: { retained_originals?: string[] };
  choose_content_files: string[];
  choose_storage_folder: string | null;
  content_worlds: { name: string }[];
  minecraft_versions: { id: string }[];
}>;

// What a command's success answers: as the program's table says, else as the page declares it.
export type Reply<N extends CommandName> = N extends keyof CommandReplies
  ? CommandReplies[N]
  : N extends keyof DeclaredReplies
    ? DeclaredReplies[N]
    : unknown;

// The arguments the page gives a command sent through `run`: the bridge adds the local task's id
// of a tracked command itself.
export type Sent<N extends CommandName> = Omit<CommandArgs[N], 'taskId'>;

// The arguments of a provider query sent through the cancellable request, which adds the request
// id itself and checks the provider it is given (also for the CurseForge-only catalogue queries,
// which do not read it).
export type Asked<N extends ProviderRequestCommand> = Omit<CommandArgs[N], 'requestId' | 'provider'> & {
  provider?: string | null;
};

// Keys the bridge's `run` reads for the page's own task of a tracked command (its title and the
// version it shows) besides the command's arguments; the program ignores them.
interface TaskKeys {
  name?: unknown;
  title?: unknown;
  versionId?: unknown;
}

// `A`, with every key that `Allowed` does not have made impossible: a typed function can name only
// the arguments of its command.
type Only<A, Allowed> = A & { [K in Exclude<keyof A, keyof Allowed>]: never };

// Sends `command` with `args`: some of the command's own arguments, each of its type.
export function send<N extends CommandName, A extends Partial<Sent<N>> & TaskKeys>(
  call: Call,
  command: N,
  args?: Only<A, Sent<N> & TaskKeys>,
  options?: RunOptions,
): Promise<Reply<N>> {
  const sent = args as Record<string, unknown> | undefined;
  if (options !== undefined) return call(command, sent ?? {}, options) as Promise<Reply<N>>;
  return (sent === undefined ? call(command) : call(command, sent)) as Promise<Reply<N>>;
}

// Sends a provider query through the cancellable request.
export function ask<N extends ProviderRequestCommand, A extends Partial<Asked<N>>>(
  request: Request,
  command: N,
  args: Only<A, Asked<N>>,
  signal?: AbortSignal,
): Promise<Reply<N>> {
  return request(command, args as Record<string, unknown>, signal) as Promise<Reply<N>>;
}

// A reply whose shape the caller declares itself.
export const replyAs = <T>(reply: Promise<unknown>) => reply as Promise<T>;
