// The appearance code's only ways to the shell: a command, an event, a local file's address and the
// two window questions, all through the shell adapter.
import { assetUrl as adapterAssetUrl, invoke, isDesktop, listen, windowApi, type WindowApi } from '../shell-adapter/adapter';

export const inShell = isDesktop;

export function runCommand(command: string, args: Record<string, unknown> = {}): Promise<unknown> {
  return invoke(command, args);
}

export function onShellEvent(event: string, handler: () => void): () => void {
  return listen(event, () => handler());
}

export function assetUrl(path: string): string {
  return adapterAssetUrl(path);
}

export type WindowQueries = Pick<WindowApi, 'isVisible' | 'isMinimized'>;

export function windowQueries(): WindowQueries | null {
  return windowApi();
}
