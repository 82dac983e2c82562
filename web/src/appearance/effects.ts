// Ambient particles: which effect is in force, how many particles show, and each particle's path
// and timing. The layer always holds 24 particles; sliders rewrite their inline styles in place.
import { clamp, type VisualSettings } from './visual_settings';
import { findWallpaper, type Ambient, type WallpaperEntry } from './registry';

export const particleSlots = 24;

export function effectInForce(
  s: Pick<VisualSettings, 'ambient' | 'backgroundSource' | 'app' | 'sidebarBackgroundSource' | 'sidebar'>,
  registry: readonly WallpaperEntry[],
): Ambient {
  if (s.ambient !== 'automatic') return s.ambient;
  const fromApp = s.backgroundSource === 'pellix' ? findWallpaper(registry, s.app)?.ambient ?? 'off' : 'off';
  if (fromApp !== 'off') return fromApp;
  const fromSidebar = s.sidebarBackgroundSource === 'picture' ? findWallpaper(registry, s.sidebar)?.ambient ?? 'off' : 'off';
  return fromSidebar !== 'off' ? fromSidebar : 'snow';
}

export function particleCap(quality: string | null): number {
  return quality === 'low' ? 6 : quality === 'high' ? 24 : 16;
}

export function particleCount(density: unknown, quality: string | null): number {
  const d = typeof density === 'number' && Number.isFinite(density) ? density : 12;
  return Math.min(particleCap(quality), Math.max(4, Math.min(24, Math.round(d))));
}

export interface ParticleParams {
  effect: Ambient;
  density: number;
  speed: number;
  opacity: number;
  size: number;
  wind: number;
  quality: string | null;
}

export interface ParticleStyle {
  left: string;
  visibility: 'visible' | 'hidden';
  opacity: string;
  scale: string;
  drift: string;
  sway: string;
  leafColor: string;
  emberColor: string;
  duration: number;
  delay: number;
}

const leafColours = ['#dca14a', '#e0b358', '#c97938'];
const emberColours = ['#ffad42', '#ff6c28', '#ffd77a'];

export function particleDuration(i: number, effect: Ambient, speed: unknown): number {
  const embers = effect === 'embers';
  const base = embers ? 10 : 22;
  const step = embers ? 1.5 : 4;
  const v = typeof speed === 'number' && Number.isFinite(speed) ? clamp(speed, 40, 180) / 100 : 1;
  return (base + (i % 5) * step) / v;
}

export function particleStyle(i: number, p: ParticleParams): ParticleStyle {
  const duration = particleDuration(i, p.effect, p.speed);
  const fraction = (0.15 + i * 0.61803398875) % 1;
  return {
    left: `${(i * 37 + 9) % 100}%`,
    visibility: i < particleCount(p.density, p.quality) ? 'visible' : 'hidden',
    opacity: String((p.opacity / 100) * (0.75 + (i % 4) * 0.08)),
    scale: String((p.size / 100) * (0.8 + (i % 5) * 0.15)),
    drift: `${i % 2 === 1 ? (65 * p.wind) / 100 : (-55 * p.wind) / 100}px`,
    sway: `${((i % 3) + 1) * 9}px`,
    leafColor: leafColours[i % 3],
    emberColor: emberColours[i % 3],
    duration,
    delay: -duration * fraction,
  };
}

// Reads the layer's own attributes (what it was built or last moved with) and the root's quality.
export function layerParams(layer: Element, root: Element): ParticleParams {
  const number = (name: string, fallback: number) => {
    const value = Number(layer.getAttribute(name));
    return layer.hasAttribute(name) && Number.isFinite(value) ? value : fallback;
  };
  return {
    effect: (layer.getAttribute('data-effect') as Ambient) ?? 'snow',
    density: number('data-density', 12),
    speed: number('data-particle-speed', 100),
    opacity: number('data-particle-opacity', 20),
    size: number('data-particle-size', 100),
    wind: number('data-particle-wind', 100),
    quality: root.getAttribute('data-quality'),
  };
}

export function applyParticleStyle(element: HTMLElement, style: ParticleStyle, timing: boolean): void {
  element.style.left = style.left;
  element.style.visibility = style.visibility;
  element.style.opacity = style.opacity;
  element.style.setProperty('--particle-scale', style.scale);
  element.style.setProperty('--drift', style.drift);
  element.style.setProperty('--sway', style.sway);
  element.style.setProperty('--leaf-color', style.leafColor);
  element.style.setProperty('--ember-color', style.emberColor);
  if (timing) {
    element.style.animationDuration = `${style.duration}s`;
    element.style.animationDelay = `${style.delay}s`;
  }
}

export type ParticleSlider = 'density' | 'particleSpeed' | 'particleOpacity' | 'particleSize' | 'particleWind';

const sliderAttributes: Record<ParticleSlider, string> = {
  density: 'data-density',
  particleSpeed: 'data-particle-speed',
  particleOpacity: 'data-particle-opacity',
  particleSize: 'data-particle-size',
  particleWind: 'data-particle-wind',
};

// A particle slider moved (or was committed, or its drag cancelled): the layer keeps its elements and
// only their styles follow the value. Durations change only for the speed slider.
export function previewParticles(doc: Document, slider: ParticleSlider, value: number): void {
  const layer = doc.querySelector<HTMLElement>('.ambient-particles');
  if (!layer) return;
  layer.setAttribute(sliderAttributes[slider], String(value));
  const params = layerParams(layer, doc.documentElement);
  layer.querySelectorAll<HTMLElement>('.particle').forEach((element, i) =>
    applyParticleStyle(element, particleStyle(i, params), slider === 'particleSpeed'),
  );
}

// Why particles are paused, if they are: focus mode first, then reduced motion (the launcher's or
// the system's).
export function effectsPaused(focus: boolean, reducedMotion: boolean): 'focus' | 'motion' | null {
  return focus ? 'focus' : reducedMotion ? 'motion' : null;
}

// Effect presets of the effects panel and what they set.
export function effectPresetPatch(
  preset: VisualSettings['effectPreset'],
  current: Pick<VisualSettings, 'ambient'>,
): Partial<VisualSettings> {
  const values: Record<string, Partial<VisualSettings>> = {
    off: { ambient: 'off' },
    low: { density: 6, particleOpacity: 25, particleSize: 85, particleSpeed: 75 },
    medium: { density: 12, particleOpacity: 35, particleSize: 110, particleSpeed: 100 },
    high: { density: 24, particleOpacity: 45, particleSize: 125, particleSpeed: 115 },
    custom: {},
  };
  const patch: Partial<VisualSettings> = { effectPreset: preset, ...values[preset] };
  if (preset !== 'off' && current.ambient === 'off') patch.ambient = 'snow';
  return patch;
}

// Choosing an ambient effect: "off" also turns the preset off; another effect over a preset that is
// off makes it "custom"; a faint opacity is raised so that the choice can be seen.
export function chooseAmbientPatch(
  ambient: VisualSettings['ambient'],
  current: Pick<VisualSettings, 'effectPreset' | 'particleOpacity'>,
): Partial<VisualSettings> {
  if (ambient === 'off') return { ambient, effectPreset: 'off' };
  const patch: Partial<VisualSettings> = { ambient };
  if (current.effectPreset === 'off') patch.effectPreset = 'custom';
  if (current.particleOpacity < 25) patch.particleOpacity = 35;
  return patch;
}

interface WatcherShell {
  isVisible(): Promise<unknown>;
  isMinimized(): Promise<unknown>;
  // Calls the handler whenever the window gains or loses focus or changes size.
  onWindowChange(handler: () => void): () => void;
}

interface WatcherTimers {
  setTimeout(callback: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
  setInterval(callback: () => void, ms: number): unknown;
  clearInterval(handle: unknown): void;
}

// Keeps `data-document-visible` on the root in step with whether the window can be seen, so that
// long animations pause while it is hidden or minimised. Answers that are not booleans, failed
// questions and answers overtaken by a newer check change nothing.
export class VisibilityWatcher {
  private sequence = 0;
  private visible: boolean;
  private readonly stops: (() => void)[] = [];
  private readonly pending = new Set<unknown>();

  constructor(
    private readonly doc: Document,
    private readonly shell: WatcherShell | null,
    private readonly timers: WatcherTimers = globalThis,
  ) {
    this.visible = doc.visibilityState !== 'hidden';
    const win = doc.defaultView;
    const trigger = () => this.trigger();
    const on = (target: EventTarget | null | undefined, name: string) => {
      target?.addEventListener(name, trigger);
      this.stops.push(() => target?.removeEventListener(name, trigger));
    };
    on(doc, 'visibilitychange');
    on(win, 'focus');
    on(win, 'pageshow');
    on(win, 'pellix-startup-ready');
    if (shell) {
      this.stops.push(shell.onWindowChange(trigger));
      const interval = timers.setInterval(() => void this.check(), 2000);
      this.stops.push(() => timers.clearInterval(interval));
    }
    this.write();
    this.trigger();
  }

  trigger(): void {
    void this.check();
    const handle = this.timers.setTimeout(() => {
      this.pending.delete(handle);
      void this.check();
    }, 150);
    this.pending.add(handle);
  }

  async check(): Promise<void> {
    const sequence = ++this.sequence;
    if (!this.shell) {
      this.visible = this.doc.visibilityState !== 'hidden';
      this.write();
      return;
    }
    try {
      const [visible, minimized] = await Promise.all([this.shell.isVisible(), this.shell.isMinimized()]);
      if (sequence !== this.sequence) return;
      if (typeof visible !== 'boolean' || typeof minimized !== 'boolean') return;
      this.visible = visible && !minimized;
      this.write();
    } catch {
      // The last known answer stands.
    }
  }

  private write(): void {
    const value = String(this.visible);
    const root = this.doc.documentElement;
    if (root.getAttribute('data-document-visible') !== value) root.setAttribute('data-document-visible', value);
  }

  dispose(): void {
    this.sequence++;
    this.stops.splice(0).forEach((stop) => stop());
    this.pending.forEach((handle) => this.timers.clearTimeout(handle));
    this.pending.clear();
  }
}
