// @vitest-environment jsdom
// The log viewer's sessions: a list answer overtaken by a later question is dropped, and so is the
// read of a session's file once another session has been chosen.
import { h, render } from 'preact';
import { act } from 'preact/test-utils';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

type Pending = { command: string; args?: Record<string, unknown>; answer: (value: unknown) => void };

const shell = vi.hoisted(() => ({
  pending: [] as Pending[],
  snapshot: { instances: [] as { id: string; status?: string }[] },
}));

vi.mock('../src/bridge/BackendProvider', () => ({
  useBackend: () => ({
    snapshot: shell.snapshot,
    run: (command: string, args?: Record<string, unknown>) => new Promise((answer) => shell.pending.push({ command, args, answer })),
  }),
}));

import { gameLogStore, type LogSession } from '../src/bridge/gameLogStore';
import { useLogSessions, useSessionFile } from '../src/logs/useLogSessions';

const session = (id: string): LogSession => ({ id, instanceId: 'I', file: `${id}.log`, title: 'World', minecraft: '1.21.1', startedAt: 0, status: 'finished' });

describe('log sessions', () => {
  let root: HTMLElement;
  let shown: { sessions: string[]; chosen: string | null; reading: boolean };
  let choose: (id: string) => void;

  function Probe() {
    const { sessions, session: chosen, choose: pick } = useLogSessions('I');
    const reading = useSessionFile(chosen);
    shown = { sessions: sessions.map((s) => s.id), chosen: chosen?.id ?? null, reading };
    choose = pick;
    return null;
  }

  const show = () => act(() => render(h(Probe, null), root));
  const answer = (command: string, value: unknown, which = 0) =>
    act(async () => {
      const calls = shell.pending.filter((p) => p.command === command);
      calls[which].answer(value);
      await new Promise((resolve) => setTimeout(resolve, 0));
    });

  beforeEach(() => {
    shell.pending.length = 0;
    shell.snapshot = { instances: [{ id: 'I', status: 'ready' }] };
    root = document.createElement('div');
    document.body.append(root);
  });
  afterEach(() => {
    render(null, root);
    root.remove();
  });

  it('drops a list answer that a later question overtook', async () => {
    show();
    shell.snapshot = { instances: [{ id: 'I', status: 'running' }] };
    show();
    expect(shell.pending.filter((p) => p.command === 'game_log_sessions')).toHaveLength(2);
    await answer('game_log_sessions', [session('list-new')], 1);
    await answer('game_log_sessions', [session('list-old')], 0);
    expect(shown.sessions).toContain('list-new');
    expect(shown.sessions).not.toContain('list-old');
  });

  it('reads the chosen session and drops the read of one chosen before it', async () => {
    act(() => gameLogStore.setSessions([session('read-a'), session('read-b')]));
    show();
    expect(shown).toMatchObject({ chosen: 'read-a', reading: true });
    act(() => choose('read-b'));
    const reads = shell.pending.filter((p) => p.command === 'read_game_log').map((p) => p.args);
    expect(reads).toEqual([
      { id: 'I', session: 'read-a.log' },
      { id: 'I', session: 'read-b.log' },
    ]);
    await answer('read_game_log', '[10:00:00] [main/INFO]: from a\n', 0);
    expect(gameLogStore.lines.get('read-a')).toBeUndefined();
    expect(shown.reading).toBe(true);
    await answer('read_game_log', '[10:00:00] [main/INFO]: from b\n', 1);
    expect(gameLogStore.lines.get('read-b')?.map((line) => line.message)).toEqual(['from b']);
    expect(shown.reading).toBe(false);
  });
});
