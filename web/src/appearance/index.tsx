// Importing this module puts the appearance in force: the store reads the stored preferences and
// writes the look onto the root element, and the start-up splash is told to wait for the first
// window-material application and for the pictures the window shows. The frame mounts the
// window-wide layers with `AppearanceSlot`, which also hands the store the bridge.
import { note } from '../bridge/diagnostics';
import { waitForImage, waitForMaterial } from '../ui/startupWaits';
import { loadPicture } from './Artwork';
import { shownPictures } from './pictures';
import { assetUrl, inShell, onWindowChange, runCommand, windowQueries } from './shellPort';
import { VisibilityWatcher } from './effects';
import { VisualSettingsStore } from './store';
import { listWallpapers } from '../bridge/commands/settings';

export { AppearanceProvider, useAppearance } from './context';
export type { VisualSettingsStore } from './store';

function safeStorage(): Storage | null {
  try {
    return window.localStorage;
  } catch {
    return null;
  }
}

// The imported wallpapers are listed through the bridge once the frame has connected it, so that
// a failure shows in the interface's error display; until then nothing is listed.
type Run = (command: string, args?: Record<string, unknown>) => Promise<unknown>;
let runThroughBridge: Run | null = null;

function createStore(): VisualSettingsStore {
  return new VisualSettingsStore({
    root: document.documentElement,
    storage: safeStorage(),
    matchMedia: (query) => window.matchMedia(query),
    requestFrame: (callback) => requestAnimationFrame(callback),
    invoke: inShell ? runCommand : null,
    wallpapers: inShell
      ? {
          list: () => (runThroughBridge ? listWallpapers(runThroughBridge) : Promise.reject(new Error('The bridge is not connected'))),
          toAssetUrl: assetUrl,
          fetch: (url) => fetch(url),
          createObjectUrl: (blob) => URL.createObjectURL(blob),
          revokeObjectUrl: (url) => URL.revokeObjectURL(url),
          setTimeout: (callback, ms) => setTimeout(callback, ms),
        }
      : null,
    // The bridge has shown the failure already.
    onListFailure: () => {},
    onCapabilities: (outcome) =>
      note('answer' in outcome
        ? 'answer window_material_capabilities ' + JSON.stringify(outcome.answer)
        : 'error window_material_capabilities ' + JSON.stringify(outcome.error)),
  });
}

export const appearance: VisualSettingsStore = createStore();

// Called once by the frame with the bridge's `run`: the first load of the imported wallpapers.
export function connectBridge(run: Run): void {
  if (runThroughBridge) return;
  runThroughBridge = run;
  void appearance.reload();
}

function until(store: VisualSettingsStore, ready: () => boolean): Promise<void> {
  return new Promise((resolve) => {
    if (ready()) return resolve();
    const stop = store.subscribe(() => {
      if (!ready()) return;
      stop();
      resolve();
    });
  });
}

// The wallpaper list first, then the pictures it makes the window show; when the choice changed
// while they loaded, the new pair is waited for.
async function picturesShown(store: VisualSettingsStore): Promise<void> {
  await until(store, () => store.wallpapersReady);
  for (;;) {
    const wanted = shownPictures(store.value, store.registry);
    await Promise.all(wanted.map(loadPicture));
    if (JSON.stringify(shownPictures(store.value, store.registry)) === JSON.stringify(wanted)) return;
  }
}

waitForMaterial(until(appearance, () => appearance.native.ready));
waitForImage(picturesShown(appearance));

const queries = windowQueries();
export const visibility = new VisibilityWatcher(
  document,
  queries ? { isVisible: () => queries.isVisible(), isMinimized: () => queries.isMinimized(), onWindowChange } : null,
);

window.addEventListener('pagehide', () => appearance.save());
