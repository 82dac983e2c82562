import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { Backend, type BackendSnapshot } from '../src/bridge/backend';
import { ProviderRegistry } from '../src/bridge/providers';
import { createLocalTask, mergeTask, TaskStore, type ActivityTask } from '../src/bridge/tasks';
import { GameLogStore } from '../src/bridge/gameLogStore';
import type { ShellEvent } from '../src/shell-adapter/adapter';

type Handler = (args: Record<string, unknown>) => unknown;

const snapshot = (instances: BackendSnapshot['instances'] = []): BackendSnapshot => ({
  instances,
  accounts: [],
  settings: { update_checks: false },
  providers: { curseforge: { configured: false } },
  activity: [],
  data_folder: '/data',
  physical_memory_mb: 8192,
  tasks: [],
});

// A backend over a scripted shell: each command answers from `handlers` (a throw is a rejection),
// every call is logged, and `emit` delivers an event to the listeners.
function harness({ desktop = true } = {}) {
  const calls: [string, Record<string, unknown>][] = [];
  const handlers: Record<string, Handler> = { backend_snapshot: () => snapshot() };
  const listeners = new Map<string, ((event: ShellEvent) => void)[]>();
  let ids = 0;
  const backend = new Backend({
    desktop,
    invoke: (async (command: string, args: Record<string, unknown> = {}) => {
      calls.push([command, args]);
      const handler = handlers[command];
      if (!handler) throw { code: 'unknown', message: `no ${command}` };
      return handler(args);
    }) as never,
    listen: ((name: string, handler: (event: ShellEvent) => void) => {
      listeners.set(name, [...(listeners.get(name) ?? []), handler]);
      return () => {};
    }) as never,
    tasks: new TaskStore(),
    providers: new ProviderRegistry(),
    logs: new GameLogStore(),
    now: () => 1000,
    uuid: () => `00000000-0000-4000-8000-${String(++ids).padStart(12, '0')}`,
  });
  const emit = (name: string, payload: unknown) => listeners.get(name)?.forEach((h) => h({ event: name, id: 1, payload }));
  const sent = (command: string) => calls.filter(([name]) => name === command).map(([, args]) => args);
  return { backend, calls, handlers, emit, sent };
}

const task = (over: Partial<ActivityTask>): ActivityTask => ({
  ...createLocalTask('prepare_instance', { id: 'inst' }, 'Survival', 1, 'task-1'),
  ...over,
});

describe('the bridge', () => {
  it('reports a command that succeeded as a success when the reload after it fails, and offers no Retry', async () => {
    const { backend, handlers } = harness();
    handlers.create_instance = () => ({ id: 'new' });
    handlers.backend_snapshot = () => {
      throw { code: 'storage', message: 'settings.json unreadable', retryable: true };
    };
    await expect(backend.run('create_instance', { name: 'New', requestId: 'r1' })).resolves.toEqual({ id: 'new' });
    expect(backend.tasks[0].status).toBe('completed');
    expect(backend.error).toMatchObject({ code: 'storage', command: 'backend_snapshot', retry_available: false });
    await backend.retryError();
    expect(backend.error).toBeNull();
  });

  it.each([
    ['launch_instance', true, true],
    ['prepare_instance', true, true],
    ['update_instance', true, false],
    ['launch_instance', false, false],
  ])('a failed %s with retryable %s offers Retry: %s', async (command, retryable, offered) => {
    const { backend, handlers, sent } = harness();
    handlers.backend_snapshot = () => snapshot([{ id: 'inst', name: 'Survival' }]);
    await backend.refresh();
    let runs = 0;
    handlers[command] = () => {
      runs++;
      throw { code: 'network', message: 'reset', retryable };
    };
    await expect(backend.run(command, { id: 'inst' })).rejects.toMatchObject({ code: 'network' });
    expect(backend.error).toMatchObject({ command, instance_id: 'inst', retry_available: offered });
    await backend.retryError().catch(() => {});
    expect(runs).toBe(offered ? 2 : 1);
    if (command === 'launch_instance') expect(sent(command)[0].taskId).toBe(backend.tasks[0].id);
  });

  it('refuses a second pack install before sending anything', async () => {
    const { backend, handlers, sent } = harness();
    handlers.install_modpack = () => new Promise(() => {});
    void backend.run('install_modpack', { projectId: 'p1', versionId: 'v1' });
    await expect(backend.run('install_curseforge_pack', { projectId: 7, fileId: 9 })).rejects.toEqual({
      code: 'operation_active',
      message: 'A modpack installation is already active',
    });
    expect(sent('install_modpack')).toHaveLength(1);
    expect(sent('install_curseforge_pack')).toHaveLength(0);
    expect(backend.tasks.map((t) => t.operationId)).toEqual(['p1-v1']);
  });

  it('cancelling during the prepare step sends nothing and shows no error', async () => {
    const { backend, handlers, sent } = harness();
    handlers.install_modpack = () => 'installed';
    let release!: () => void;
    const running = backend.run('install_modpack', { projectId: 'p' }, {
      prepare: () => new Promise((resolve) => (release = () => resolve({ versionId: 'v' }))),
    });
    await Promise.resolve();
    await backend.cancelTask(backend.tasks[0].id);
    release();
    await expect(running).rejects.toMatchObject({ code: 'cancelled' });
    expect(sent('install_modpack')).toHaveLength(0);
    expect(sent('cancel_operation')).toHaveLength(0);
    expect(backend.tasks[0].status).toBe('cancelled');
    expect(backend.error).toBeNull();
  });

  it('cancel_operation with an operation id cancels its newest task; a refused cancel puts it back', async () => {
    const { backend, handlers, sent } = harness();
    handlers.prepare_instance = () => new Promise(() => {});
    void backend.run('prepare_instance', { id: 'inst', repair: false });
    handlers.cancel_operation = () => {
      throw { code: 'operation', message: 'Operation not found' };
    };
    await expect(backend.run('cancel_operation', { id: 'inst' })).rejects.toMatchObject({ code: 'operation' });
    expect(sent('cancel_operation')).toEqual([{ id: backend.tasks[0].id }]);
    expect(backend.tasks[0]).toMatchObject({ status: 'running', cancelRequested: false });
    expect(backend.error).toMatchObject({ code: 'operation' });
  });

  it('asks for a local-only snapshot first and drops an answer older than the newest', async () => {
    const { backend, handlers, sent } = harness();
    const answers: ((value: BackendSnapshot) => void)[] = [];
    handlers.backend_snapshot = () => new Promise((resolve) => answers.push(resolve));
    const first = backend.refresh();
    answers[0](snapshot([{ id: 'a', name: 'First' }]));
    await first;
    const older = backend.refresh();
    const newer = backend.refresh();
    answers[2](snapshot([{ id: 'c', name: 'Newest' }]));
    await newer;
    answers[1](snapshot([{ id: 'b', name: 'Stale' }]));
    await older;
    expect(backend.snapshot?.instances[0].name).toBe('Newest');
    expect(sent('backend_snapshot')).toEqual([{ localOnly: true }, { localOnly: false }, { localOnly: false }]);
  });

  it('merges the backend events into the picture', async () => {
    const { backend, emit } = harness();
    await backend.start();
    emit('activity-task', task({ revision: 0, stage: 'preparing' }));
    emit('backend-progress', { id: 'inst', stage: 'assets', completed: 3, total: 9, percent: 33 });
    expect(backend.tasks[0]).toMatchObject({ stage: 'assets', completed: 3, total: 9 });
    emit('activity-task', task({ revision: 2, stage: 'libraries' }));
    emit('backend-progress', { id: 'inst', stage: 'assets', completed: 4, total: 9 });
    emit('activity-task', task({ revision: 1, stage: 'late' }));
    expect(backend.tasks[0]).toMatchObject({ stage: 'libraries', revision: 2 });
    emit('backend-error', { code: 'tasks_running', message: 'busy', retryable: false });
    expect(backend.error?.code).toBe('tasks_running');
    emit('memory-adjusted', { instance_id: 'inst', max_memory: 2048 });
    expect(backend.error).toMatchObject({ code: 'memory_adjusted', instance_id: 'inst', max_memory: 2048 });
  });

  it.each([
    ['succeeds', () => ({ items: [] })],
    ['fails', () => {
      throw { code: 'checksum', message: 'bad' };
    }],
  ])('reloads the snapshot once for an install that %s, yet for every other content change', async (_, answer) => {
    const { backend, handlers, emit, sent } = harness();
    await backend.start();
    let finish: () => void = () => {};
    handlers.install_content = () =>
      new Promise((resolve, reject) => {
        finish = () => {
          try {
            resolve(answer());
          } catch (thrown) {
            reject(thrown);
          }
        };
      });
    const reloads = () => sent('backend_snapshot').length;
    const before = reloads();
    const install = backend.run('install_content', { id: 'inst', project: 'p', kind: 'mod', beta: false, fingerprint: 'f' });
    await Promise.resolve();
    emit('content-changed', { id: 'inst' });
    expect(reloads()).toBe(before);
    emit('content-changed', { id: 'other' });
    expect(reloads()).toBe(before + 1);
    finish();
    await install.catch(() => {});
    expect(reloads()).toBe(before + 2);
    emit('content-changed', { id: 'inst' });
    expect(reloads()).toBe(before + 3);
  });

  it('sends nothing in browser mode', async () => {
    const { backend, calls } = harness({ desktop: false });
    await backend.start();
    expect(await backend.refresh()).toBeNull();
    expect(backend.snapshot).toBeNull();
    expect(calls).toEqual([]);
  });

  it('refuses an unavailable provider without calling the backend', async () => {
    const { backend, calls } = harness();
    await expect(backend.cancellableRequest('content_search', { provider: 'curseforge' }, new AbortController().signal)).rejects.toEqual({
      code: 'provider_not_configured',
      message: 'CurseForge is unavailable',
    });
    expect(calls).toEqual([]);
  });
});

describe('the start-up work', () => {
  // The timers asked for, run by the test in its own order.
  const timers = () => {
    const asked: { run: () => unknown; ms: number }[] = [];
    return { asked, setTimer: (run: () => unknown, ms: number) => asked.push({ run, ms }) };
  };

  it('restores the accounts after 250 ms and checks pack updates once, 6 s after update checks are on', async () => {
    const { backend, handlers, sent, calls } = harness();
    handlers.restore_accounts = () => null;
    handlers.check_modpack_updates = () => null;
    await backend.start();
    const { asked, setTimer } = timers();
    backend.startupWork(setTimer);
    expect(asked.map((t) => t.ms)).toEqual([250]);

    calls.length = 0;
    await asked[0].run();
    expect(calls.map(([name]) => name)).toEqual(['backend_snapshot', 'restore_accounts', 'backend_snapshot']);

    handlers.backend_snapshot = () => ({ ...snapshot(), settings: { update_checks: true } });
    await backend.refresh();
    await backend.refresh();
    expect(asked.map((t) => t.ms)).toEqual([250, 6000]);
    calls.length = 0;
    await asked[1].run();
    expect(calls.map(([name]) => name)).toEqual(['check_modpack_updates', 'backend_snapshot']);
    expect(sent('check_modpack_updates')).toEqual([{ allowedProviders: ['modrinth'] }]);
  });

  it.each([
    ['a failed restore is ignored', false, false],
    ['a backend stopped meanwhile is not reloaded again', true, true],
  ])('%s', async (_, restores, stopped) => {
    const { backend, handlers, calls } = harness();
    if (restores) handlers.restore_accounts = () => null;
    await backend.start();
    const { asked, setTimer } = timers();
    backend.startupWork(setTimer);
    if (stopped) backend.stop();
    calls.length = 0;
    await expect(asked[0].run()).resolves.toBeUndefined();
    expect(calls.map(([name]) => name)).toEqual(['backend_snapshot', 'restore_accounts']);
  });

  it('does nothing in browser mode', () => {
    const { asked, setTimer } = timers();
    harness({ desktop: false }).backend.startupWork(setTimer);
    expect(asked).toEqual([]);
  });
});

describe('the task list', () => {
  it('never reopens a finished task and keeps the newest 99 finished', () => {
    let list = mergeTask([], task({ status: 'completed', revision: 3 }));
    expect(mergeTask(list, task({ status: 'running', revision: 9 }))).toBe(list);
    list = [];
    for (let i = 0; i < 120; i++) list = mergeTask(list, task({ id: `done-${i}`, status: 'failed' }));
    list = mergeTask(list, task({ id: 'live', status: 'running', percent: NaN }));
    expect(list).toHaveLength(100);
    expect(list[0].id).toBe('done-21');
    expect(list.at(-1)).toMatchObject({ id: 'live', percent: 0 });
    const cancelling = mergeTask([task({ cancelRequested: true, status: 'cancelling' })], task({ revision: 1, percent: 150 }));
    expect(cancelling[0]).toMatchObject({ status: 'cancelling', cancelRequested: true, percent: 100 });
  });

  describe('notifications', () => {
    beforeEach(() => vi.useFakeTimers());
    afterEach(() => vi.useRealTimers());
    it('tells live listeners at most once per 80 ms and lifecycle listeners only on a lifecycle change', () => {
      const store = new TaskStore();
      const live = vi.fn();
      const lifecycle = vi.fn();
      store.subscribeLive(live);
      store.subscribeLifecycle(lifecycle);
      store.publish([task({ percent: 1 })]);
      for (let p = 2; p < 10; p++) store.publish([task({ percent: p })]);
      expect(lifecycle).toHaveBeenCalledTimes(1);
      expect(live).not.toHaveBeenCalled();
      vi.advanceTimersByTime(80);
      expect(live).toHaveBeenCalledTimes(1);
      expect(store.live[0].percent).toBe(9);
      store.publish([task({ status: 'completed' })]);
      expect(lifecycle).toHaveBeenCalledTimes(2);
    });
  });
});
