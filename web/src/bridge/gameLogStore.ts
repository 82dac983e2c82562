// The game sessions and their console lines, gathered from the backend's live output and from the
// session log files the viewer reads. Each line is parsed once; each session keeps only its
// newest lines, and only the first sessions of the list keep lines at all.

import { Listeners, type Listener } from '../ui/store';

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

// A file line as the backend reads it back has secrets and the user's home folder hidden behind
// placeholders, which the live line may still show; apart from those the two must be the same.
const kPlaceholders = /<redacted JWT>|<redacted>|<home>/;

export function sameLine(fileLine: string, liveLine: string): boolean {
  if (fileLine === liveLine) return true;
  if (!kPlaceholders.test(fileLine)) return false;
  const parts = fileLine.split(new RegExp(kPlaceholders.source, 'g'));
  const pattern = parts.map((part) => part.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')).join('.+?');
  return new RegExp(`^${pattern}$`, 's').test(liveLine);
}

// How far `live` repeats `file`: either its first lines are the file's last ones (they are dropped
// and the file is fully matched), or it lies wholly inside the file (all dropped; what follows it in
// the file may still come). Otherwise nothing repeats. `rest` is the part of the file still to come.
export function matchFileEcho(file: readonly string[], live: readonly string[]): { drop: number; rest: string[] } {
  if (live.length === 0) return { drop: 0, rest: [...file] };
  const runs = (start: number, count: number) => {
    for (let i = 0; i < count; i++) if (!sameLine(file[start + i], live[i])) return false;
    return true;
  };
  for (let count = Math.min(file.length, live.length); count > 0; count--)
    if (runs(file.length - count, count)) return { drop: count, rest: [] };
  for (let start = file.length - live.length - 1; start >= 0; start--)
    if (runs(start, live.length)) return { drop: live.length, rest: file.slice(start + live.length) };
  return { drop: 0, rest: [] };
}

export class GameLogStore {
  sessions: LogSession[] = [];
  lines = new Map<string, LogLine[]>();
  revision = 0;
  private pending = new Map<string, string[]>();
  // Per session, the part of a read file that live lines have not yet been seen to repeat.
  private readonly fileRest = new Map<string, string[]>();
  private timer: ReturnType<typeof setTimeout> | null = null;
  private readonly listeners = new Listeners();

  constructor(private readonly now: () => number = () => Date.now() / 1000) {}

  subscribe(listener: Listener): () => void {
    return this.listeners.subscribe(listener);
  }

  private publish(): void {
    this.revision++;
    this.listeners.notify();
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
      let fresh = raws;
      const rest = this.fileRest.get(key);
      if (rest) {
        const echo = matchFileEcho(rest, raws.map(stripEscapes));
        fresh = raws.slice(echo.drop);
        if (echo.rest.length > 0) this.fileRest.set(key, echo.rest);
        else this.fileRest.delete(key);
      }
      const parsed = fresh.map(parseLogLine);
      this.lines.set(key, tail([...(this.lines.get(key) ?? []), ...parsed]));
    }
    this.pending.clear();
    this.dropLinesBeyondTheFirst();
    this.publish();
  }

  // Joins a read of the session's file with the live lines. The file is written before the same
  // lines reach the interface as events, so live lines may repeat part of the file: those held now
  // and those still to come are matched against it and dropped where they do.
  hydrate(sessionId: string, text: string, heldAtStart: number): void {
    this.flush();
    const fileLines = text.split(/\r?\n/).filter((line) => line !== '').slice(-kMaxLines);
    const held = this.lines.get(sessionId) ?? [];
    const live = held.length > heldAtStart ? held : [];
    const echo = matchFileEcho(fileLines.map(stripEscapes), live.map((line) => line.raw));
    if (echo.rest.length > 0) this.fileRest.set(sessionId, echo.rest);
    else this.fileRest.delete(sessionId);
    this.lines.set(sessionId, tail([...fileLines.map(parseLogLine), ...live.slice(echo.drop)]));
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
