// The one module that talks to the shell. The shell (the desktop window, or the test host) injects
// `window.__PELLIX__` before the page's scripts run; without it the interface is in browser mode and
// sends nothing.

export interface ShellEvent<T = unknown> {
  event: string;
  id: number;
  payload: T;
}

export interface ShellApi {
  isShell: true;
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
  listen<T = unknown>(event: string, handler: (event: ShellEvent<T>) => void): () => void;
  convertFileSrc(path: string): string;
  openUrl(url: string): Promise<unknown>;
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

export function invoke<T = unknown>(command: string, args: Record<string, unknown> = {}, api = shell): Promise<T> {
  if (!api) return Promise.reject(new BrowserModeError(command));
  return api.invoke(command, args) as Promise<T>;
}

export function listen<T = unknown>(event: string, handler: (event: ShellEvent<T>) => void, api = shell): () => void {
  if (!api) return () => {};
  return api.listen(event, handler);
}
