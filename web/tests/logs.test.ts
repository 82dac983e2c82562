import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { GameLogStore, matchFileEcho, overlapAtEnd, parseLogLine, tail } from '../src/bridge/gameLogStore';

describe('game-log store', () => {
  it.each([
    ['[12:01:02] [Render thread/WARN]: Missing sound', '12:01:02', 'WARN', 'Missing sound'],
    ['\u001b[31m[12:01:02.345] [main/ERROR]: Boom\u001b[0m', '12:01:02.345', 'ERROR', 'Boom'],
    ['Exception FATAL in thread', '', 'ERROR', 'Exception FATAL in thread'],
    ['12:00:00 plain text', '12:00:00', 'INFO', 'plain text'],
    ['\u001b]0;title\u0007DEBUG here', '', 'DEBUG', 'DEBUG here'],
  ])('parses %j', (line, time, level, message) => {
    expect(parseLogLine(line)).toMatchObject({ time, level, message });
  });

  it('keeps the newest lines within 10,000 lines and 1,000,000 characters', () => {
    const short = Array.from({ length: 12_000 }, (_, i) => parseLogLine(String(i).padStart(10, '0')));
    const kept = tail(short);
    expect([kept.length, kept[0].raw]).toEqual([10_000, '0000002000']);
    const long = ['a', 'b', 'c'].map((c) => parseLogLine(c.repeat(400_000)));
    expect(tail(long).map((l) => l.raw[0])).toEqual(['b', 'c']);
  });

  it('joins a file read with the live lines that arrived meanwhile', () => {
    expect(overlapAtEnd(['A', 'B', 'C', 'D'], ['C', 'D', 'E'])).toBe(2);
    expect(overlapAtEnd(['A', 'A', 'B'], ['A', 'B', 'A'])).toBe(2);
    expect(overlapAtEnd(['A'], ['B'])).toBe(0);
    const store = new GameLogStore(() => 5);
    // The viewer began reading while the session held nothing; C D E arrived during the read.
    store.pushBatch({ id: 'i', session: 'a.log', lines: ['C', 'D', 'E'] });
    store.flush();
    store.hydrate('i:a.log', 'A\r\nB\nC\n\nD\n', 0);
    expect(store.lines.get('i:a.log')!.map((l) => l.raw)).toEqual(['A', 'B', 'C', 'D', 'E']);
    store.hydrate('i:a.log', 'X', 99);
    expect(store.lines.get('i:a.log')!.map((l) => l.raw)).toEqual(['X']);
  });

  describe('live output', () => {
    beforeEach(() => vi.useFakeTimers());
    afterEach(() => vi.useRealTimers());
    it('flushes 80 ms after the first line; the 21st session loses its lines; exits end sessions', () => {
      const store = new GameLogStore(() => 7);
      const told = vi.fn();
      store.subscribe(told);
      for (let i = 0; i < 20; i++) store.push({ id: `g${i}`, line: 'x' }, { name: `Game ${i}`, minecraft: '1.21.1' });
      expect(store.lines.size).toBe(0);
      vi.advanceTimersByTime(80);
      expect(store.lines.size).toBe(20);
      expect(store.sessions[0]).toMatchObject({ id: 'g19:live', title: 'Game 19', status: 'playing', startedAt: 7 });
      store.push({ id: 'new', session: 'n.log', line: 'y' });
      vi.advanceTimersByTime(80);
      expect(store.lines.has('g0:live')).toBe(false);
      expect(store.lines.has('new:n.log')).toBe(true);
      store.finish('g3', 'crashed');
      store.finish('g4', 'exited');
      expect(store.sessions.find((s) => s.id === 'g3:live')?.status).toBe('crashed');
      expect(store.sessions.find((s) => s.id === 'g4:live')?.status).toBe('finished');
      expect(told).toHaveBeenCalled();
    });

    it('drops live lines that repeat a file read, whether they were waiting or arrive later', () => {
      const store = new GameLogStore(() => 7);
      const raws = () => store.lines.get('i:a.log')!.map((l) => l.raw);
      store.pushBatch({ id: 'i', session: 'a.log', lines: ['A', 'B', 'C'] });
      store.hydrate('i:a.log', 'A\nB\n', 0);
      expect(raws()).toEqual(['A', 'B', 'C']);
      // The file ran ahead of the events: B C D E F were written, the events bring C D, then E F G.
      const ahead = new GameLogStore(() => 7);
      ahead.pushBatch({ id: 'i', session: 'a.log', lines: ['B'] });
      ahead.flush();
      ahead.hydrate('i:a.log', 'A\nB\nC\nD\nE\nF\n', 0);
      for (const lines of [['C', 'D'], ['E', 'F', 'G'], ['G']]) {
        ahead.pushBatch({ id: 'i', session: 'a.log', lines });
        vi.advanceTimersByTime(80);
      }
      expect(ahead.lines.get('i:a.log')!.map((l) => l.raw)).toEqual(['A', 'B', 'C', 'D', 'E', 'F', 'G', 'G']);
    });
  });

  it.each([
    [['A', 'B', 'C'], ['B', 'C', 'D'], 2, []],
    [['A', 'B', 'C', 'D'], ['B'], 1, ['C', 'D']],
    [['A', 'B', 'C'], ['X'], 0, []],
    [['A', 'B'], [], 0, ['A', 'B']],
    [['CWD <home>/game', 'READY'], ['CWD /home/steve/game', 'READY', 'next'], 2, []],
    [['CWD <home>/game'], ['CWD /srv/other/x'], 0, []],
    [['<home> (x)'], ['/root (x)'], 1, []],
    [['ARG --accessToken', '<redacted> 0'], ['ARG --accessToken', 'ARG 0'], 2, []],
  ])('file %j with live %j: drops %i, still to come %j', (file, live, drop, rest) => {
    expect(matchFileEcho(file, live)).toEqual({ drop, rest });
  });
});
