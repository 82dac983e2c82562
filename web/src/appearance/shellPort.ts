// The appearance code's only ways to the shell: a command, the window's changes, a local file's
// address and the two window questions, all through the bridge.
import { shellCall } from '../bridge/commands/window';
import { onWindowBlur, onWindowFocus, onWindowResize } from '../bridge/events';
import { assetUrl as adapterAssetUrl, isDesktop, windowApi, type WindowApi } from '../bridge/shell';

export const inShell = isDesktop;

export function runCommand(command: string, args: Record<string, unknown> = {}): Promise<unknown> {
  return shellCall(command, args);
}

export function onWindowChange(handler: () => void): () => void {
  const stops = [onWindowFocus(() => handler()), onWindowBlur(() => handler()), onWindowResize(() => handler())];
  return () => stops.forEach((stop) => stop());
}

export function assetUrl(path: string): string {
  return adapterAssetUrl(path);
}

export type WindowQueries = Pick<WindowApi, 'isVisible' | 'isMinimized'>;

export function windowQueries(): WindowQueries | null {
  return windowApi();
}
