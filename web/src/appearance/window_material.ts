// The window material controller: asks the backend once what the platform offers, works out which
// material to request from the visual settings, and sends a request after a 160 ms pause whenever
// what matters for it changes. Requests run one at a time, in order; an answer to a request that a
// newer change has overtaken is ignored.
import { windowMaterials, type VisualSettings, type WindowMaterialName } from './visual_settings';
import type { Language } from '../texts/texts';
import { appearanceTexts } from '../texts/appearance';
import { applyWindowMaterial, windowMaterialCapabilities } from '../bridge/commands/window';

export interface MaterialCapabilities {
  platform: string;
  build: number;
  supported: string[];
}

export interface AppliedMaterial {
  requested: string;
  actual: string;
  fallback: boolean;
  reason?: string | null;
}

export const browserCapabilities: MaterialCapabilities = { platform: 'browser', build: 0, supported: ['solid'] };
export const initialApplied: AppliedMaterial = { requested: 'solid', actual: 'solid', fallback: false };

export const materialLabels: Record<WindowMaterialName, string> = {
  solid: 'Solid',
  transparent: 'Transparent',
  acrylic: 'Acrylic',
  mica: 'Mica',
  'mica-alt': 'Mica Alt',
};

export type MaterialInputs = Pick<VisualSettings, 'backgroundSource' | 'material' | 'tint' | 'windowTransparency'> & {
  mode: string;
  fullscreen: boolean;
};

export const requestedMaterial = (inputs: Pick<MaterialInputs, 'backgroundSource' | 'material'>): WindowMaterialName =>
  inputs.backgroundSource === 'desktop' ? inputs.material : 'solid';

// With "solid" only the mode matters; any other material also depends on tint, transparency and
// full screen.
export function requestKey(inputs: MaterialInputs): string {
  const requested = requestedMaterial(inputs);
  const solid = requested === 'solid';
  return JSON.stringify([
    requested,
    inputs.mode,
    solid ? null : inputs.tint,
    solid ? null : inputs.windowTransparency,
    solid ? null : inputs.fullscreen,
  ]);
}

export interface MaterialState {
  capabilities: MaterialCapabilities;
  applied: AppliedMaterial;
  ready: boolean;
}

interface Timers {
  setTimeout(callback: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

export const materialDebounceMs = 160;

export class WindowMaterialController {
  state: MaterialState;
  private loaded: boolean;
  private inputs: MaterialInputs | null = null;
  private lastKey: string | null = null;
  private running = false;
  private generation = 0;
  private timer: unknown = null;
  private queue: Promise<void> = Promise.resolve();

  // `invoke` is null in browser mode: nothing is sent and the desktop materials count as unavailable.
  constructor(
    private readonly invoke: ((command: string, args?: Record<string, unknown>) => Promise<unknown>) | null,
    private readonly onChange: (state: MaterialState) => void,
    private readonly timers: Timers = globalThis,
    report?: (outcome: { answer: unknown } | { error: unknown }) => void,
  ) {
    this.loaded = invoke === null;
    this.state = { capabilities: browserCapabilities, applied: initialApplied, ready: invoke === null };
    if (invoke) {
      windowMaterialCapabilities(invoke).then(
        (answer) => {
          report?.({ answer });
          this.capabilitiesLoaded(answer);
        },
        (error) => {
          report?.({ error });
          this.capabilitiesLoaded(null);
        },
      );
    }
  }

  private set(patch: Partial<MaterialState>): void {
    this.state = { ...this.state, ...patch };
    this.onChange(this.state);
  }

  private capabilitiesLoaded(answer: unknown): void {
    const supported = (answer as { supported?: unknown } | null)?.supported;
    if (Array.isArray(supported) && supported.every((m) => typeof m === 'string')) {
      const a = answer as Record<string, unknown>;
      this.state = {
        ...this.state,
        capabilities: {
          platform: typeof a.platform === 'string' ? a.platform : 'unknown',
          build: typeof a.build === 'number' ? a.build : 0,
          supported: supported as string[],
        },
      };
    }
    this.loaded = true;
    this.set({});
    if (this.inputs) this.update(this.inputs);
  }

  // Called with the current inputs on every change of the visual settings, the mode or full screen.
  update(inputs: MaterialInputs): void {
    this.inputs = inputs;
    if (!this.loaded) return;
    const requested = requestedMaterial(inputs);
    if (this.invoke === null) {
      const applied = { requested, actual: 'solid', fallback: requested !== 'solid', reason: 'unsupported-platform-version' };
      if (JSON.stringify(applied) !== JSON.stringify(this.state.applied)) this.set({ applied });
      return;
    }
    const key = requestKey(inputs);
    // A waiting timer counts as a request under way: going back to the applied key must still
    // overtake the change that is waiting to be sent.
    if (key === this.lastKey && !this.running && this.timer === null) return;
    const generation = ++this.generation;
    if (this.timer !== null) this.timers.clearTimeout(this.timer);
    this.timer = this.timers.setTimeout(() => {
      this.timer = null;
      this.queue = this.queue.then(() => this.send(generation, key, inputs));
    }, materialDebounceMs);
  }

  private async send(generation: number, key: string, inputs: MaterialInputs): Promise<void> {
    if (generation !== this.generation || !this.invoke) return;
    const requested = requestedMaterial(inputs);
    this.running = true;
    try {
      const answer = (await applyWindowMaterial(this.invoke, {
        requested,
        theme: inputs.mode,
        tint: inputs.tint,
        transparency: inputs.windowTransparency,
      })) as AppliedMaterial | null;
      if (generation === this.generation && answer && typeof answer.actual === 'string') {
        this.lastKey = key;
        this.state = { ...this.state, applied: { ...answer } };
      }
    } catch {
      if (generation === this.generation)
        this.state = { ...this.state, applied: { requested, actual: 'solid', fallback: true, reason: 'native-effect-failed' } };
    } finally {
      this.running = false;
      const current = generation === this.generation;
      if (current) this.set({ ready: true });
    }
  }

  dispose(): void {
    if (this.timer !== null) this.timers.clearTimeout(this.timer);
    this.timer = null;
    this.generation++;
  }
}

// The live status line of the material panel: the applied material, a note when a fallback is in
// force, and a note when the platform has no native vibrancy.
export function materialStatusLine(state: Pick<MaterialState, 'capabilities' | 'applied'>, language: Language): string {
  const texts = appearanceTexts[language];
  const label = materialLabels[state.applied.actual as WindowMaterialName] ?? state.applied.actual;
  let line = texts.materialActive + label;
  if (state.applied.fallback) line += texts.materialFallbackNote;
  if (state.capabilities.platform !== 'windows') line += texts.materialRequiresWindows;
  return line;
}

export interface MaterialOption {
  value: WindowMaterialName;
  label: string;
  disabled: boolean;
}

export function materialOptions(capabilities: MaterialCapabilities, language: Language): MaterialOption[] {
  const texts = appearanceTexts[language];
  return windowMaterials.map((value) => {
    const disabled = !capabilities.supported.includes(value);
    return { value, label: materialLabels[value] + (disabled ? texts.materialUnavailable : ''), disabled };
  });
}

// "Background source" in the material panel. Choosing the desktop while the material is solid picks
// acrylic, else transparent, when the platform has it.
export function chooseBackgroundSource(
  settings: Pick<VisualSettings, 'material'>,
  source: VisualSettings['backgroundSource'],
  capabilities: MaterialCapabilities,
): Partial<VisualSettings> {
  const patch: Partial<VisualSettings> = { backgroundSource: source };
  if (source === 'desktop' && settings.material === 'solid') {
    if (capabilities.supported.includes('acrylic')) patch.material = 'acrylic';
    else if (capabilities.supported.includes('transparent')) patch.material = 'transparent';
  }
  return patch;
}

export function chooseWindowMaterial(material: WindowMaterialName): Partial<VisualSettings> {
  return { material, backgroundSource: material === 'solid' ? 'solid' : 'desktop', vibrancyPreset: 'custom' };
}

// Only "solid" on offer: the desktop source is unavailable.
export const desktopAvailable = (capabilities: MaterialCapabilities) => capabilities.supported.some((m) => m !== 'solid');

// Transparency and tint act only on a see-through desktop window.
export const windowTuningDisabled = (settings: Pick<VisualSettings, 'backgroundSource'>, applied: AppliedMaterial) =>
  settings.backgroundSource !== 'desktop' || applied.actual === 'solid';
