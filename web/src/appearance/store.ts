// The visual settings store: the record read once from storage, kept in memory, written back after
// every commit and when the page is hidden, and applied to the root element. It also holds the plain
// keys, the wallpaper registry and the window material state, so that one object answers every
// appearance question of the interface.
import { allGroups, groupOutput, writeOutput, type OutputGroup } from './root_output';
import {
  effectiveMode,
  effectivePalette,
  plainAttributes,
  readPlainPrefs,
  toggleSidebar,
  writePlainPrefs,
  type PlainPrefs,
} from './prefs';
import {
  layoutGroup,
  mergeVisualPatch,
  readVisualSettings,
  surfaceMembers,
  type VisualPatch,
  type VisualSettings,
} from './visual_settings';
import { WindowMaterialController, type MaterialState } from './window_material';
import { effectsPaused } from './effects';
import { ImportedWallpapers, registryOf, type WallpaperEntry, type WallpaperSource } from './registry';
import { Listeners, type Listener } from '../ui/store';

export const visualKey = 'pellix-visual';

export interface StoreEnvironment {
  root: HTMLElement;
  storage: Storage | null;
  matchMedia: (query: string) => MediaQueryList;
  requestFrame: (callback: () => void) => unknown;
  // Null in browser mode: no command is sent.
  invoke: ((command: string, args?: Record<string, unknown>) => Promise<unknown>) | null;
  wallpapers: WallpaperSource | null;
  onListFailure?: (error: unknown) => void;
  // Told the platform's answer to the one capabilities question (or its failure).
  onCapabilities?: (outcome: { answer: unknown } | { error: unknown }) => void;
}

function storageText(storage: Storage | null, key: string): string | null {
  try {
    return storage?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

export class VisualSettingsStore {
  value: VisualSettings;
  prefs: PlainPrefs;
  native: MaterialState;
  readonly wallpapers: ImportedWallpapers | null;
  private pending: VisualPatch | null = null;
  private frameRequested = false;
  private readonly listeners = new Listeners();
  private readonly material: WindowMaterialController;
  private readonly stops: (() => void)[] = [];
  private readonly light: MediaQueryList;
  private readonly systemReducedMotion: MediaQueryList;

  constructor(private readonly env: StoreEnvironment) {
    this.value = readVisualSettings(storageText(env.storage, visualKey));
    this.prefs = readPlainPrefs(env.storage);
    this.light = env.matchMedia('(prefers-color-scheme: light)');
    this.systemReducedMotion = env.matchMedia('(prefers-reduced-motion: reduce)');
    const follow = () => {
      this.applyPlain();
      this.notify();
    };
    this.light.addEventListener?.('change', follow);
    this.systemReducedMotion.addEventListener?.('change', follow);
    this.stops.push(() => {
      this.light.removeEventListener?.('change', follow);
      this.systemReducedMotion.removeEventListener?.('change', follow);
    });

    this.wallpapers = env.wallpapers ? new ImportedWallpapers(env.wallpapers, () => this.registryChanged()) : null;
    this.native = { capabilities: { platform: 'browser', build: 0, supported: ['solid'] }, applied: { requested: 'solid', actual: 'solid', fallback: false }, ready: env.invoke === null };
    this.material = new WindowMaterialController(
      env.invoke,
      (state) => {
        this.native = state;
        if (env.root.getAttribute('data-window-material') !== state.applied.actual)
          env.root.setAttribute('data-window-material', state.applied.actual);
        this.notify();
      },
      globalThis,
      env.onCapabilities,
    );
    this.native = this.material.state;
    env.root.setAttribute('data-window-material', this.native.applied.actual);

    // The title bar sets full screen on the root; the material request depends on it.
    if (typeof MutationObserver !== 'undefined') {
      const observer = new MutationObserver(() => this.sendMaterial());
      observer.observe(env.root, { attributes: true, attributeFilter: ['data-window-fullscreen'] });
      this.stops.push(() => observer.disconnect());
    }

    this.applyPlain();
    this.applyGroups(allGroups, this.value);
    this.save();
    this.sendMaterial();
  }

  get registry(): WallpaperEntry[] {
    return registryOf(this.wallpapers?.entries ?? []);
  }

  get wallpapersReady(): boolean {
    return this.wallpapers ? this.wallpapers.ready : true;
  }

  get prefersLight(): boolean {
    return this.light.matches;
  }

  get reducedMotion(): boolean {
    return this.prefs.reducedMotion || this.systemReducedMotion.matches;
  }

  get effectsPaused(): 'focus' | 'motion' | null {
    return effectsPaused(this.value.focus, this.reducedMotion);
  }

  get mode() {
    return effectiveMode(this.prefs.mode, this.light.matches);
  }

  get palette() {
    return effectivePalette(this.prefs.preset, this.mode);
  }

  subscribe(listener: Listener): () => void {
    return this.listeners.subscribe(listener);
  }

  private notify(): void {
    this.listeners.notify();
  }

  // Commits a change: any preview still waiting is dropped.
  update(patch: VisualPatch): void {
    this.pending = null;
    this.value = mergeVisualPatch(this.value, patch);
    this.applyGroups(allGroups, this.value);
    this.save();
    this.sendMaterial();
    this.notify();
  }

  // Shows a value while a slider moves; the record and storage stay as they are. Any number of
  // previews are applied once per animation frame.
  preview(patch: VisualPatch): void {
    this.pending = { ...(this.pending ?? {}), ...patch };
    if (this.frameRequested) return;
    this.frameRequested = true;
    this.env.requestFrame(() => {
      this.frameRequested = false;
      const patchNow = this.pending;
      this.pending = null;
      if (!patchNow) return;
      const shown = { ...this.value, ...patchNow };
      const groups: OutputGroup[] = ['background', 'sidebarColour'];
      const names = Object.keys(patchNow) as (keyof VisualSettings)[];
      if (names.some((n) => layoutGroup.includes(n))) groups.push('layout');
      if (names.some((n) => surfaceMembers.includes(n))) groups.push('materials');
      this.applyGroups(groups, shown);
    });
  }

  setPrefs(patch: Partial<PlainPrefs>): void {
    this.prefs = { ...this.prefs, ...patch };
    this.applyPlain();
    this.notify();
  }

  // The sidebar's bottom button (see `toggleSidebar`).
  toggleSidebar(narrow: boolean): void {
    this.setPrefs(toggleSidebar(this.prefs, narrow, this.env.storage));
  }

  // Loads the imported wallpapers again; the owner calls it once at start and after every import
  // or removal.
  async reload(): Promise<void> {
    if (!this.wallpapers) return;
    try {
      await this.wallpapers.reload();
    } catch (error) {
      this.env.onListFailure?.(error);
    }
  }

  save(): void {
    try {
      this.env.storage?.setItem(visualKey, JSON.stringify(this.value));
    } catch {
      // Storage full or disabled: the settings hold for this run.
    }
  }

  private applyPlain(): void {
    const attributes = plainAttributes(this.prefs, {
      prefersLight: this.light.matches,
      prefersReducedMotion: this.systemReducedMotion.matches,
    });
    writeOutput(this.env.root, { attributes, properties: {} });
    writePlainPrefs(this.env.storage, this.prefs);
    this.sendMaterial();
  }

  private applyGroups(groups: readonly OutputGroup[], shown: VisualSettings): void {
    const registry = this.registry;
    for (const group of groups) writeOutput(this.env.root, groupOutput(group, shown, registry));
  }

  private registryChanged(): void {
    this.applyGroups(['other'], this.value);
    this.notify();
  }

  private sendMaterial(): void {
    if (!this.material) return;
    this.material.update({
      backgroundSource: this.value.backgroundSource,
      material: this.value.material,
      tint: this.value.tint,
      windowTransparency: this.value.windowTransparency,
      mode: this.env.root.getAttribute('data-mode') ?? 'dark',
      fullscreen: this.env.root.getAttribute('data-window-fullscreen') === 'true',
    });
  }

  dispose(): void {
    this.save();
    this.material.dispose();
    this.wallpapers?.dispose();
    this.stops.splice(0).forEach((stop) => stop());
    this.listeners.clear();
  }
}
