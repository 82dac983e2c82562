// Which pictures the window shows for a visual settings record: the launcher wallpaper behind the
// interface and the sidebar picture. The start-up splash waits for exactly these two.
import { categoryStyle } from './materials';
import type { VisualSettings } from './visual_settings';
import { fallbackSidebarArt, findWallpaper, type WallpaperEntry } from './registry';

// The `app` picture of the chosen entry while the built-in background is in use; none for an
// unknown id or another background source.
export function wallpaperUrl(s: Pick<VisualSettings, 'backgroundSource' | 'app'>, registry: readonly WallpaperEntry[]): string | null {
  if (s.backgroundSource !== 'pellix') return null;
  return findWallpaper(registry, s.app)?.app ?? null;
}

// The sidebar picture, "meadow" when the chosen entry has none; none while the sidebar shows a
// colour or wears the solid material, which hides any artwork.
export function sidebarArtUrl(s: VisualSettings, registry: readonly WallpaperEntry[]): string | null {
  if (s.sidebarBackgroundSource !== 'picture' || categoryStyle(s, 'sidebar') === 'solid') return null;
  return findWallpaper(registry, s.sidebar)?.sidebar ?? fallbackSidebarArt;
}

export function shownPictures(s: VisualSettings, registry: readonly WallpaperEntry[]): string[] {
  return [wallpaperUrl(s, registry), sidebarArtUrl(s, registry)].filter((url): url is string => url !== null);
}
