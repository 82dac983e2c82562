// The Home banner's rules: which pictures it rotates through, where it starts, when it pauses and
// how often it moves on.
import { clamp } from '../appearance/visual_settings';
import type { WallpaperEntry } from '../appearance/registry';

// Every registry entry that can be a launcher wallpaper, imported ones included.
export function heroPictures(registry: readonly WallpaperEntry[]): WallpaperEntry[] {
  return registry.filter((entry) => entry.app !== undefined);
}

// A built-in picture chosen uniformly; `random` is in [0, 1).
export function firstHeroPicture(registry: readonly WallpaperEntry[], random: number): string | null {
  const builtin = heroPictures(registry).filter((entry) => !entry.custom);
  if (builtin.length === 0) return null;
  return builtin[Math.min(builtin.length - 1, Math.floor(random * builtin.length))].id;
}

export function heroIndex(pictures: readonly WallpaperEntry[], shown: string | null): number {
  const index = pictures.findIndex((entry) => entry.id === shown);
  return index < 0 ? 0 : index;
}

// One step back or forward, wrapping at both ends.
export function stepHero(index: number, count: number, step: number): number {
  return count === 0 ? 0 : (((index + step) % count) + count) % count;
}

export interface HeroPauseState {
  hovered: boolean;
  focusInside: boolean;
  documentVisible: boolean;
  reducedMotion: boolean;
  focusMode: boolean;
  rotation: boolean;
  count: number;
}

export function heroPaused(s: HeroPauseState): boolean {
  return s.hovered || s.focusInside || !s.documentVisible || s.reducedMotion || s.focusMode || !s.rotation || s.count < 2;
}

export const heroPeriodMs = (speed: number) => clamp(Number.isFinite(speed) ? speed : 9, 7, 20) * 1000;
