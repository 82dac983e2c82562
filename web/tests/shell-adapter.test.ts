import { describe, expect, it, vi } from 'vitest';

import { BrowserModeError, invoke, listen, shellOf, type ShellApi } from '../src/shell-adapter/adapter';

function fakeShell(): ShellApi {
  return {
    isShell: true,
    invoke: vi.fn(async (command: string, args?: Record<string, unknown>) => ({ command, args })),
    listen: vi.fn(() => () => {}),
    convertFileSrc: (path: string) => 'asset://localhost/' + encodeURIComponent(path),
    openUrl: vi.fn(async () => null),
  };
}

describe('shell adapter', () => {
  it('finds the injected shell and refuses look-alikes', () => {
    const api = fakeShell();
    expect(shellOf({ __PELLIX__: api })).toBe(api);
    expect(shellOf({})).toBeNull();
    expect(shellOf(undefined)).toBeNull();
    expect(shellOf({ __PELLIX__: { isShell: false } as unknown as ShellApi })).toBeNull();
  });

  it('passes a command and its arguments to the shell unchanged', async () => {
    const api = fakeShell();
    await expect(invoke('backend_snapshot', { localOnly: true }, api)).resolves.toEqual({
      command: 'backend_snapshot',
      args: { localOnly: true },
    });
    await invoke('show_main_window', undefined, api);
    expect(api.invoke).toHaveBeenLastCalledWith('show_main_window', {});
  });

  it('sends nothing in browser mode', async () => {
    await expect(invoke('show_main_window', {}, null)).rejects.toBeInstanceOf(BrowserModeError);
    const stop = listen('instances-changed', () => {}, null);
    expect(() => stop()).not.toThrow();
  });
});
