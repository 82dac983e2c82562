// The glass select's rules that need no document: where its list opens, how the keys move the
// active option and which option a typed letter finds.

export interface OptionInfo {
  value: string;
  label: string;
  disabled: boolean;
}

export interface Placement {
  left: number;
  top: number;
  width: number;
  maxHeight: number;
  upward: boolean;
}

interface Rect {
  left: number;
  top: number;
  bottom: number;
  width: number;
}

export function placePopup(trigger: Rect, viewport: { width: number; height: number }, optionCount: number): Placement {
  const width = Math.min(Math.max(trigger.width, 220), viewport.width - 24);
  const below = viewport.height - trigger.bottom - 12;
  const above = trigger.top - 12;
  const upward = below < Math.min(260, 40 * optionCount + 12) && above > below;
  const maxHeight = Math.min(320, Math.max(40, upward ? above : below));
  const left = Math.min(Math.max(trigger.left, 12), viewport.width - width - 12);
  return { left, width, maxHeight, upward, top: upward ? trigger.top - 6 : trigger.bottom + 6 };
}

export const hasEnabled = (options: readonly OptionInfo[]) => options.some((o) => !o.disabled);

export function firstEnabled(options: readonly OptionInfo[]): number {
  return options.findIndex((o) => !o.disabled);
}

export function lastEnabled(options: readonly OptionInfo[]): number {
  for (let i = options.length - 1; i >= 0; i--) if (!options[i].disabled) return i;
  return -1;
}

// The next enabled option after `from` in `direction`, wrapping; `from` itself when nothing else is.
export function stepEnabled(options: readonly OptionInfo[], from: number, direction: 1 | -1): number {
  const n = options.length;
  for (let k = 1; k <= n; k++) {
    const i = (((from + direction * k) % n) + n) % n;
    if (!options[i].disabled) return i;
  }
  return from;
}

// The option the list opens on: the selected one when enabled, else the first enabled one.
export function openingIndex(options: readonly OptionInfo[], value: string | undefined): number {
  const selected = options.findIndex((o) => o.value === value);
  return selected >= 0 && !options[selected].disabled ? selected : firstEnabled(options);
}

// The next enabled option after the active one whose label starts with the letter, ignoring case.
export function typeAhead(options: readonly OptionInfo[], active: number, letter: string): number {
  const wanted = letter.toLocaleLowerCase();
  const n = options.length;
  for (let k = 1; k <= n; k++) {
    const i = (active + k) % n;
    if (!options[i].disabled && options[i].label.trim().toLocaleLowerCase().startsWith(wanted)) return i;
  }
  return active;
}

export type ListAction = { kind: 'move'; index: number } | { kind: 'choose'; index: number } | { kind: 'close' } | null;

// What a key does in the open list.
export function listKey(options: readonly OptionInfo[], active: number, key: string): ListAction {
  switch (key) {
    case 'ArrowDown':
      return { kind: 'move', index: stepEnabled(options, active, 1) };
    case 'ArrowUp':
      return { kind: 'move', index: stepEnabled(options, active, -1) };
    case 'Home':
      return { kind: 'move', index: firstEnabled(options) };
    case 'End':
      return { kind: 'move', index: lastEnabled(options) };
    case 'Enter':
    case ' ':
      return active >= 0 && !options[active]?.disabled ? { kind: 'choose', index: active } : null;
    case 'Tab':
    case 'Escape':
      return { kind: 'close' };
    default:
      if ([...key].length === 1) return { kind: 'move', index: typeAhead(options, active, key) };
      return null;
  }
}

// What a key does on the closed trigger: the arrows, Home and End open the list (Home and End on
// the first and last enabled option).
export function triggerKey(options: readonly OptionInfo[], value: string | undefined, key: string): number | null {
  if (!hasEnabled(options)) return null;
  if (key === 'ArrowDown' || key === 'ArrowUp') return openingIndex(options, value);
  if (key === 'Home') return firstEnabled(options);
  if (key === 'End') return lastEnabled(options);
  return null;
}
