// The appearance code's only ways to the shell: a command, an event, a local file's address and the
// two window questions, all through the bridge.
import { shellCall } from '../bridge/commands/window';
import { onWindowEvent, type WindowEvent } from '../bridge/events';
import { assetUrl as adapterAssetUrl, isDesktop, windowApi, type WindowApi } from '../bridge/shell';

export const inShell = isDesktop;

export function runCommand(command: string, args: Record<string, unknown> = {}): Promise<unknown> {
  return shellCall(command, args);
}

export function onShellEvent(event: WindowEvent, handler: () => void): () => void {
  return onWindowEvent(event, handler);
}

export function assetUrl(path: string): string {
  return adapterAssetUrl(path);
}

export type WindowQueries = Pick<WindowApi, 'isVisible' | 'isMinimized'>;

export function windowQueries(): WindowQueries | null {
  return windowApi();
}
