// The game sessions and their console lines, gathered from the backend's live output and from the
// session log files the viewer reads. Each line is parsed once; each session keeps only its
// newest lines, and only the first sessions of the list keep lines at all.

export type LogLevel = 'ERROR' | 'WARN' | 'INFO' | 'DEBUG' | 'TRACE';

export interface LogSession {
  id: string;
  instanceId: string;
  file?: string;
  title: string;
  minecraft: string;
  startedAt: number;
  status: 'playing' | 'crashed' | 'finished';
  crashReport?: string;
}

export interface LogLine {
  id: number;
  time: string;
  level: LogLevel;
  message: string;
  raw: string;
  search: string;
}

export interface OutputInstance {
  name?: string;
  minecraft?: string;
}

export const kMaxSessions = 100;
export const kSessionsWithLines = 20;
export const kMaxLines = 10_000;
export const kMaxCharacters = 1_000_000;
export const kFlushDelay = 80;

// Control sequences and operating-system commands of a terminal.
const kEscapes = /\u001b\[[\u0030-\u003f]*[\u0020-\u002f]*[\u0040-\u007e]|\u001b\][^\u0007\u001b]*(?:\u0007|\u001b\\)/g;
const kLineStart =
  /^\[?(\d{2}:\d{2}:\d{2}(?:\.\d+)?)\]?[ \t]*(?:\[[^\]]*\/(INFO|WARN|ERROR|DEBUG|TRACE|FATAL)\][ \t]*:?)?[ \t]*(.*)$/s;
const kLevelWord = /\b(INFO|WARN|ERROR|DEBUG|TRACE|FATAL)\b/;

export function stripEscapes(line: string): string {
  return line.replace(kEscapes, '');
}

let nextLineId = 1;

export function parseLogLine(line: string): LogLine {
  const raw = stripEscapes(line);
  const start = kLineStart.exec(raw);
  let level = start?.[2] ?? kLevelWord.exec(raw)?.[1] ?? 'INFO';
  if (level === 'FATAL') level = 'ERROR';
  return {
    id: nextLineId++,
    time: start?.[1] ?? '',
    level: level as LogLevel,
    message: start ? start[3] : raw,
    raw,
    search: raw.toLocaleLowerCase(),
  };
}

// The newest lines within both limits.
export function tail(lines: readonly LogLine[]): LogLine[] {
  let sum = 0;
  let from = lines.length;
  while (from > 0 && lines.length - from < kMaxLines) {
    const next = sum + lines[from - 1].raw.length;
    if (next > kMaxCharacters) break;
    sum = next;
    from--;
  }
  return lines.slice(from);
}

// The length of the longest prefix of `held` that equals the end of `file`, by a prefix-function
// match of `held` against `file`.
export function overlapAtEnd(file: readonly string[], held: readonly string[]): number {
  if (held.length === 0) return 0;
  const failure = new Array<number>(held.length).fill(0);
  for (let i = 1, k = 0; i < held.length; i++) {
    while (k > 0 && held[i] !== held[k]) k = failure[k - 1];
    if (held[i] === held[k]) k++;
    failure[i] = k;
  }
  let k = 0;
  for (const line of file) {
    while (k > 0 && (k === held.length || line !== held[k])) k = failure[k - 1];
    if (line === held[k]) k++;
  }
  return k;
}

type Listener = () => void;

export class GameLogStore {
  sessions: LogSession[] = [];
  lines = new Map<string, LogLine[]>();
  revision = 0;
  private pending = new Map<string, string[]>();
  private timer: ReturnType<typeof setTimeout> | null = null;
  private readonly listeners = new Set<Listener>();

  constructor(private readonly now: () => number = () => Date.now() / 1000) {}

  subscribe(listener: Listener): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  private publish(): void {
    this.revision++;
    for (const listener of [...this.listeners]) listener();
  }

  setSessions(given: readonly LogSession[]): void {
    const ids = new Set(given.map((s) => s.id));
    this.sessions = [...given, ...this.sessions.filter((s) => !ids.has(s.id))].slice(0, kMaxSessions);
    this.publish();
  }

  push(payload: { id: string; session?: string | null; line: string }, instance?: OutputInstance): void {
    const key = payload.session ? `${payload.id}:${payload.session}` : `${payload.id}:live`;
    if (!this.sessions.some((s) => s.id === key)) {
      const session: LogSession = {
        id: key,
        instanceId: payload.id,
        title: instance?.name || 'Minecraft',
        minecraft: instance?.minecraft || '',
        startedAt: this.now(),
        status: 'playing',
      };
      if (payload.session) session.file = payload.session;
      this.sessions = [session, ...this.sessions].slice(0, kMaxSessions);
    }
    const list = this.pending.get(key) ?? [];
    list.push(String(payload.line));
    if (list.length > kMaxLines) list.splice(0, list.length - kMaxLines);
    this.pending.set(key, list);
    this.timer ??= setTimeout(() => {
      this.timer = null;
      this.flush();
    }, kFlushDelay);
  }

  pushBatch(payload: { id: string; session?: string | null; lines: readonly string[] }, instance?: OutputInstance): void {
    for (const line of payload.lines ?? []) this.push({ id: payload.id, session: payload.session, line }, instance);
  }

  flush(): void {
    if (this.pending.size === 0) return;
    for (const [key, raws] of this.pending) {
      const parsed = raws.map(parseLogLine);
      this.lines.set(key, tail([...(this.lines.get(key) ?? []), ...parsed]));
    }
    this.pending.clear();
    this.dropLinesBeyondTheFirst();
    this.publish();
  }

  hydrate(sessionId: string, text: string, heldAtStart: number): void {
    const fileLines = text.split(/\r?\n/).filter((line) => line !== '').slice(-kMaxLines);
    const held = this.lines.get(sessionId) ?? [];
    let result: LogLine[];
    if (held.length > heldAtStart) {
      const overlap = overlapAtEnd(fileLines.map(stripEscapes), held.map((line) => line.raw));
      result = [...fileLines.map(parseLogLine), ...held.slice(overlap)];
    } else {
      result = fileLines.map(parseLogLine);
    }
    this.lines.set(sessionId, tail(result));
    this.publish();
  }

  finish(instanceId: string, status: string): void {
    this.sessions = this.sessions.map((s) =>
      s.instanceId === instanceId && s.status === 'playing' ? { ...s, status: status === 'crashed' ? 'crashed' : 'finished' } : s,
    );
    this.publish();
  }

  dispose(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
    this.flush();
  }

  private dropLinesBeyondTheFirst(): void {
    const keep = new Set(this.sessions.slice(0, kSessionsWithLines).map((s) => s.id));
    for (const key of [...this.lines.keys()]) if (!keep.has(key)) this.lines.delete(key);
  }
}

export const gameLogStore = new GameLogStore();
