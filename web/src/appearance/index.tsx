// Importing this module puts the appearance in force: the store reads the stored preferences,
// writes the look onto the root element, and mounts the window-wide layers (backdrop, particles,
// tooltip, text menu) in a container of their own at the start of the body. The frame needs nothing
// else; components read the store through `useAppearance` under `AppearanceProvider`.
import { render } from 'preact';

import { AppearanceProvider } from './context';
import { AppearanceLayers } from './Layers';
import { assetUrl, inShell, onShellEvent, runCommand, windowQueries } from './backend';
import { VisibilityWatcher } from './effects';
import { VisualSettingsStore } from './store';

export { AppearanceProvider, useAppearance } from './context';
export type { VisualSettingsStore } from './store';

function safeStorage(): Storage | null {
  try {
    return window.localStorage;
  } catch {
    return null;
  }
}

function createStore(): VisualSettingsStore {
  return new VisualSettingsStore({
    root: document.documentElement,
    storage: safeStorage(),
    matchMedia: (query) => window.matchMedia(query),
    requestFrame: (callback) => requestAnimationFrame(callback),
    invoke: inShell ? runCommand : null,
    wallpapers: inShell
      ? {
          list: () => runCommand('list_wallpapers'),
          toAssetUrl: assetUrl,
          fetch: (url) => fetch(url),
          createObjectUrl: (blob) => URL.createObjectURL(blob),
          revokeObjectUrl: (url) => URL.revokeObjectURL(url),
          setTimeout: (callback, ms) => setTimeout(callback, ms),
        }
      : null,
    onListFailure: (error) => console.error('list_wallpapers failed', error),
  });
}

export const appearance: VisualSettingsStore = createStore();

const queries = windowQueries();
export const visibility = new VisibilityWatcher(
  document,
  queries ? { isVisible: () => queries.isVisible(), isMinimized: () => queries.isMinimized(), listen: onShellEvent } : null,
);

window.addEventListener('pagehide', () => appearance.save());

const layers = document.createElement('div');
layers.className = 'appearance-layers';
document.body.prepend(layers);
render(
  <AppearanceProvider store={appearance}>
    <AppearanceLayers />
  </AppearanceProvider>,
  layers,
);
