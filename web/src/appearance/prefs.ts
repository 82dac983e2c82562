// The plain appearance keys: colour mode, accent, palette, compact sidebar, reduced motion and the
// sidebar's expanded state in narrow windows. A value that is not one of the written ones reads as
// the default; storage that cannot be read or written is treated as empty and never fails.

export type ModeChoice = 'light' | 'dark' | 'amoled' | 'system';
export type Mode = 'light' | 'dark' | 'amoled';

export const lightPalettes = ['white', 'softLight', 'frost', 'warm'] as const;
export const darkPalettes = ['graphite', 'black', 'softDark', 'midnight'] as const;

export const accentNames = ['monochrome', 'white', 'gray', 'mint', 'emerald', 'aqua', 'blue', 'purple', 'rose', 'orange'] as const;

export interface PlainPrefs {
  mode: ModeChoice;
  accent: string;
  preset: string;
  compact: boolean;
  reducedMotion: boolean;
  expandedNarrow: boolean;
}

export const plainKeys = {
  mode: 'pellix-mode',
  accent: 'pellix-accent',
  preset: 'pellix-preset',
  compact: 'pellix-compact',
  motion: 'pellix-motion',
  expandedNarrow: 'pellix-sidebar-expanded-narrow',
} as const;

type Reader = Pick<Storage, 'getItem'>;
type Writer = Pick<Storage, 'setItem'>;

function read(storage: Reader | null, key: string): string | null {
  try {
    return storage?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

export function readPlainPrefs(storage: Reader | null): PlainPrefs {
  const mode = read(storage, plainKeys.mode);
  return {
    mode: mode === 'light' || mode === 'dark' || mode === 'amoled' || mode === 'system' ? mode : 'amoled',
    accent: read(storage, plainKeys.accent) ?? 'monochrome',
    preset: read(storage, plainKeys.preset) ?? 'graphite',
    compact: read(storage, plainKeys.compact) === 'true',
    reducedMotion: read(storage, plainKeys.motion) === 'reduced',
    expandedNarrow: read(storage, plainKeys.expandedNarrow) === 'true',
  };
}

// Writes the five keys the frame keeps in step; the narrow-window key is written by the sidebar
// button alone. A full or disabled storage loses the write and nothing else.
export function writePlainPrefs(storage: Writer | null, prefs: PlainPrefs): void {
  const pairs: [string, string][] = [
    [plainKeys.mode, prefs.mode],
    [plainKeys.accent, prefs.accent],
    [plainKeys.preset, prefs.preset],
    [plainKeys.compact, String(prefs.compact)],
    [plainKeys.motion, prefs.reducedMotion ? 'reduced' : 'full'],
  ];
  for (const [key, value] of pairs) {
    try {
      storage?.setItem(key, value);
    } catch {
      // The choice still holds for this run.
    }
  }
}

export function effectiveMode(mode: ModeChoice, prefersLight: boolean): Mode {
  return mode === 'system' ? (prefersLight ? 'light' : 'dark') : mode;
}

export function palettesFor(mode: Mode): readonly string[] {
  return mode === 'light' ? lightPalettes : darkPalettes;
}

// The stored palette when the mode offers it, else the mode's first; the stored value is kept so
// that a light palette comes back with light mode.
export function effectivePalette(stored: string, mode: Mode): string {
  const offered = palettesFor(mode);
  return offered.includes(stored) ? stored : offered[0];
}

// The root attributes the style sheet reads for the plain keys.
export function plainAttributes(prefs: PlainPrefs, system: { prefersLight: boolean; prefersReducedMotion: boolean }) {
  const mode = effectiveMode(prefs.mode, system.prefersLight);
  return {
    'data-mode': mode,
    'data-accent': prefs.accent,
    'data-preset': effectivePalette(prefs.preset, mode),
    'data-motion': prefs.reducedMotion ? 'reduced' : 'full',
  };
}

// A window at most 900 pixels wide is narrow.
export const isNarrowWidth = (width: number) => width <= 900;

export function sidebarExpanded(prefs: Pick<PlainPrefs, 'compact' | 'expandedNarrow'>, narrow: boolean): boolean {
  return !prefs.compact && (!narrow || prefs.expandedNarrow);
}

// The sidebar's bottom button: compact becomes the expanded state it had, and in a narrow window the
// expanded-narrow flag becomes its opposite (and is written).
export function toggleSidebar(
  prefs: PlainPrefs,
  narrow: boolean,
  storage: Writer | null,
): PlainPrefs {
  const expanded = sidebarExpanded(prefs, narrow);
  const next = { ...prefs, compact: expanded };
  if (narrow) {
    next.expandedNarrow = !expanded;
    try {
      storage?.setItem(plainKeys.expandedNarrow, String(next.expandedNarrow));
    } catch {
      // Kept for this run only.
    }
  }
  return next;
}
