// The bridge at the root of the component tree, and `useBackend`, through which any component reads
// the snapshot, the tasks, the running games and the current error, and runs commands.
import { createContext, type ComponentChildren } from 'preact';
import { useContext, useEffect, useMemo } from 'preact/hooks';

import { gameLogStore } from './gameLogStore';
import { invoke, isDesktop, listen } from '../shell-adapter/adapter';
import { onStartupReady } from '../ui/startup';
import { useStore, type Subscribable } from '../ui/store';
import { Backend, type BackendSnapshot, type InterfaceError } from './backend';
import type { RunOptions } from './commands/call';
import { providerRegistry } from './providers';
import { isFinished, taskStore, type ActivityTask } from './tasks';

export interface RunningSession {
  instanceId: string;
  title: string;
  minecraft?: string;
  loader?: string;
  startedAt: number;
  status: 'playing' | 'stopping';
}

export interface ProgressRecord {
  id: string;
  stage: string;
  status: 'running';
  file: string;
  completed: number;
  total: number;
  downloaded: number;
  bytes_total: number;
  percent: number;
  speed: number;
}

export interface BackendValue {
  snapshot: BackendSnapshot | null;
  tasks: readonly ActivityTask[];
  progress: ProgressRecord | null;
  sessions: RunningSession[];
  error: InterfaceError | null;
  run: <T = unknown>(command: string, args?: Record<string, unknown>, options?: RunOptions) => Promise<T>;
  refresh: () => Promise<unknown>;
  cancelTask: (id: string) => Promise<void>;
  clearError: () => void;
  retryError: () => Promise<unknown>;
  cancellableRequest: Backend['cancellableRequest'];
}

export function makeBackend(): Backend {
  return new Backend({ desktop: isDesktop, invoke, listen, tasks: taskStore, providers: providerRegistry, logs: gameLogStore });
}

const Context = createContext<Backend | null>(null);

export function progressOf(tasks: readonly ActivityTask[]): ProgressRecord | null {
  const task = [...tasks].reverse().find((t) => !isFinished(t));
  if (!task) return null;
  return {
    id: task.operationId,
    stage: task.stage,
    status: 'running',
    file: task.currentFile,
    completed: task.completed,
    total: task.total,
    downloaded: task.downloaded,
    bytes_total: task.bytesTotal,
    percent: task.percent,
    speed: task.speed,
  };
}

export function sessionsOf(snapshot: BackendSnapshot | null, now = Date.now() / 1000): RunningSession[] {
  return (snapshot?.instances ?? [])
    .filter((i) => i.status === 'running' || i.status === 'stopping')
    .map((i) => ({
      instanceId: i.id,
      title: i.name,
      minecraft: i.minecraft,
      loader: i.loader,
      startedAt: typeof i.last_played === 'number' ? i.last_played : now,
      status: i.status === 'stopping' ? 'stopping' : 'playing',
    }));
}

export function BackendProvider({ backend, children }: { backend?: Backend; children: ComponentChildren }) {
  const instance = useMemo(() => backend ?? makeBackend(), [backend]);
  useEffect(() => {
    void instance.start();
    const stopWaiting = onStartupReady(() => instance.startupWork());
    return () => {
      stopWaiting();
      instance.stop();
    };
  }, [instance]);
  return <Context.Provider value={instance}>{children}</Context.Provider>;
}

// The task store's two lists as stores of their own.
const lifecycleTasks: Subscribable = { subscribe: (listener) => taskStore.subscribeLifecycle(listener) };
const liveTasks: Subscribable = { subscribe: (listener) => taskStore.subscribeLive(listener) };

// The bridge for components; it redraws them when the snapshot, the current error or the lifecycle
// of a task changes (progress alone is read from the live list with useLiveTasks).
export function useBackend(): BackendValue {
  const backend = useContext(Context);
  if (!backend) throw new Error('useBackend outside BackendProvider');
  useStore(backend);
  useStore(lifecycleTasks);
  const tasks = taskStore.lifecycle;
  return {
    snapshot: backend.snapshot,
    tasks,
    progress: progressOf(tasks),
    sessions: sessionsOf(backend.snapshot),
    error: backend.error,
    run: (command, args, options) => backend.run(command, args, options),
    refresh: () => backend.refresh(),
    cancelTask: (id) => backend.cancelTask(id),
    clearError: () => backend.clearError(),
    retryError: () => backend.retryError(),
    cancellableRequest: (command, args, signal) => backend.cancellableRequest(command, args, signal),
  };
}

// The live task list, redrawn at most once per notification interval.
export function useLiveTasks(): readonly ActivityTask[] {
  useStore(liveTasks);
  return taskStore.live;
}
