// The one module that touches the shell. The desktop window and the test host inject
// `window.__PELLIX__` before the page's scripts run; without it the interface is in browser mode:
// nothing is sent, no event arrives and every window call does nothing.

export interface ShellEvent<T = unknown> {
  event: string;
  id: number;
  payload: T;
}

export interface WindowApi {
  minimize(): Promise<unknown>;
  maximize(): Promise<unknown>;
  unmaximize(): Promise<unknown>;
  toggleMaximize(): Promise<unknown>;
  close(): Promise<unknown>;
  startDragging(): Promise<unknown>;
  setFullscreen(fullscreen: boolean): Promise<unknown>;
  setSize(width: number, height: number): Promise<unknown>;
  setPosition(x: number, y: number): Promise<unknown>;
  innerSize(): Promise<unknown>;
  outerPosition(): Promise<unknown>;
  isMaximized(): Promise<unknown>;
  isFullscreen(): Promise<unknown>;
  isVisible(): Promise<unknown>;
  isMinimized(): Promise<unknown>;
}

export interface ShellApi {
  isShell: true;
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
  listen<T = unknown>(event: string, handler: (event: ShellEvent<T>) => void): () => void;
  convertFileSrc(path: string): string;
  openUrl(url: string): Promise<unknown>;
  window?: WindowApi;
}

declare global {
  interface Window {
    __PELLIX__?: ShellApi;
  }
}

export function shellOf(scope: { __PELLIX__?: ShellApi } | undefined): ShellApi | null {
  const api = scope?.__PELLIX__;
  return api && api.isShell === true && typeof api.invoke === 'function' ? api : null;
}

export const shell: ShellApi | null = shellOf(typeof window === 'undefined' ? undefined : window);

export const isDesktop = shell !== null;

export class BrowserModeError extends Error {
  constructor(command: string) {
    super(`No shell to run ${command}`);
  }
}

export type Invoke = <T = unknown>(command: string, args?: Record<string, unknown>) => Promise<T>;
export type Listen = <T = unknown>(event: string, handler: (event: ShellEvent<T>) => void) => () => void;

export function invoke<T = unknown>(command: string, args: Record<string, unknown> = {}, api = shell): Promise<T> {
  if (!api) return Promise.reject(new BrowserModeError(command));
  return api.invoke(command, args) as Promise<T>;
}

export function listen<T = unknown>(event: string, handler: (event: ShellEvent<T>) => void, api = shell): () => void {
  if (!api) return () => {};
  return api.listen(event, handler);
}

// A local file's address under the shell's asset protocol; in browser mode the path as given.
export function assetUrl(path: string, api = shell): string {
  return api ? api.convertFileSrc(path) : path;
}

export function openUrl(url: string, api = shell): Promise<unknown> {
  if (!api) return Promise.reject(new BrowserModeError('open_url'));
  return api.openUrl(url);
}

// The current window's operations, or null in browser mode.
export function windowApi(api = shell): WindowApi | null {
  return api?.window ?? null;
}
