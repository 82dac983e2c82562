// One subscription per event the interface listens for: the backend's events and the shell's own
// window events. Each answers the function that ends it; in browser mode nothing arrives.
import { listen, type Listen, type ShellEvent } from '../shell-adapter/adapter';
import type { ActivityTask } from './tasks';

type Handler<T> = (event: ShellEvent<T>) => void;
const on =
  <T>(name: string) =>
  (handler: Handler<T>, to: Listen = listen): (() => void) =>
    to<T>(name, handler);

export type Drag = { paths?: string[]; position?: { x: number; y: number } } | null;

export const onActivityTask = on<ActivityTask>('activity-task');
export const onBackendProgress = on<Record<string, unknown>>('backend-progress');
export const onInstancesChanged = on<unknown>('instances-changed');
export const onContentChanged = on<{ id?: string }>('content-changed');
export const onBackendError = on<unknown>('backend-error');
export const onProcessOutputBatch = on<{ id: string; session?: string; lines: string[] }>('process-output-batch');
export const onProcessOutput = on<{ id: string; session?: string; line: string }>('process-output');
export const onProcessExited = on<{ id: string; status: string }>('process-exited');
export const onMemoryAdjusted = on<Record<string, unknown>>('memory-adjusted');
export const onMicrosoftAuthStage = on<{ stage?: string }>('microsoft-auth-stage');
export const onMicrosoftAuthResult = on<{ status?: string; error?: unknown }>('microsoft-auth-result');
export const onDiscordPresenceStatus = on<unknown>('discord-presence-status');

export const onWindowResize = on<unknown>('pellix://resize');
export const onWindowFocus = on<unknown>('pellix://focus');
export const onWindowBlur = on<unknown>('pellix://blur');
export const onDragEnter = on<Drag>('pellix://drag-enter');
export const onDragOver = on<Drag>('pellix://drag-over');
export const onDragLeave = on<Drag>('pellix://drag-leave');
export const onDragDrop = on<Drag>('pellix://drag-drop');
