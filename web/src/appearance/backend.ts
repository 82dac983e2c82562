// The appearance code's only ways to the shell: a command, an event, a local file's address and the
// two window questions. Kept together so that they can follow the bridge wherever it goes.
import { invoke, listen, shell } from '../bridge/bridge';

export const inShell = shell !== null;

export function runCommand(command: string, args: Record<string, unknown> = {}): Promise<unknown> {
  return invoke(command, args);
}

export function onShellEvent(event: string, handler: () => void): () => void {
  return listen(event, () => handler());
}

export function assetUrl(path: string): string {
  return shell ? shell.convertFileSrc(path) : path;
}

interface WindowQueries {
  isVisible(): Promise<unknown>;
  isMinimized(): Promise<unknown>;
}

export function windowQueries(): WindowQueries | null {
  const win = (shell as unknown as { window?: WindowQueries } | null)?.window;
  return win && typeof win.isVisible === 'function' && typeof win.isMinimized === 'function' ? win : null;
}
