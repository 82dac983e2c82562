// What the visual settings write on the document's root element: data attributes the style sheet
// selects on and custom properties it draws from. Pure, so that a preview can recompute one group.
import { computeMaterials, shortest } from './materials';
import { clamp, type VisualSettings } from './visual_settings';
import { fallbackSidebarArt, findWallpaper, type WallpaperEntry } from './registry';

export interface RootOutput {
  attributes: Record<string, string>;
  properties: Record<string, string>;
}

function luminance(hex: string): number {
  const channel = (offset: number) => {
    const c = parseInt(hex.slice(offset, offset + 2), 16) / 255;
    return c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
  };
  return 0.2126 * channel(1) + 0.7152 * channel(3) + 0.0722 * channel(5);
}

// Dark ink on a colour whose contrast with #111111 beats its contrast with white, else white.
export function inkFor(colour: string): '#111111' | '#ffffff' {
  if (!/^#[0-9a-fA-F]{6}$/.test(colour)) return '#ffffff';
  const l = luminance(colour);
  const d = luminance('#111111');
  return (l + 0.05) / (d + 0.05) > 1.05 / (l + 0.05) ? '#111111' : '#ffffff';
}

// A CSS url() of a URL from the registry. Characters that could end the string or the function are
// percent-encoded, so no URL can add declarations of its own.
export function cssUrl(url: string): string {
  return `url("${url.replace(/["'\\()\s<>]/g, (c) => '%' + c.charCodeAt(0).toString(16).padStart(2, '0').toUpperCase())}")`;
}

export function fontFamily(font: string): string {
  // The Minecraft-style choice is drawn with an openly licensed pixel face.
  return font === 'Monocraft' ? '"Pixelify Sans"' : `"${font}"`;
}

export function windowVeilOpacity(settings: Pick<VisualSettings, 'windowTransparency' | 'tint'>): string {
  const adjust = settings.tint === 'strong' ? 12 : settings.tint === 'neutral' ? -8 : 0;
  return shortest(clamp(100 - settings.windowTransparency + adjust, 0, 100)) + '%';
}

export function backgroundOutput(s: VisualSettings): RootOutput {
  const g = s.globalTreatment;
  const b = s.sidebarTreatment;
  return {
    attributes: { 'data-background-source': s.backgroundSource },
    properties: {
      '--wallpaper-opacity': shortest(s.intensity / 100),
      '--wallpaper-blur': shortest(s.blur) + 'px',
      '--sidebar-opacity': shortest(s.sidebarIntensity / 100),
      '--sidebar-blur': shortest(s.sidebarBlur) + 'px',
      '--window-veil-opacity': windowVeilOpacity(s),
      '--wallpaper-brightness': shortest(g.brightness / 100),
      '--wallpaper-saturation': shortest(g.saturation / 100),
      '--sidebar-brightness': shortest(b.brightness / 100),
      '--sidebar-saturation': shortest(b.saturation / 100),
      '--wallpaper-overlay': shortest(g.overlay) + '%',
      '--wallpaper-vignette': shortest(g.vignette) + '%',
      '--sidebar-overlay': shortest(b.overlay) + '%',
      '--sidebar-vignette': shortest(b.vignette) + '%',
      '--wallpaper-scale': shortest(g.zoom / 100),
      '--sidebar-scale': shortest(b.zoom / 100),
      '--wallpaper-position': g.position,
      '--sidebar-position': b.position,
    },
  };
}

export function sidebarColourOutput(s: VisualSettings): RootOutput {
  return {
    attributes: { 'data-sidebar-background': s.sidebarBackgroundSource },
    properties: {
      '--sidebar-color': s.sidebarColor,
      '--sidebar-color-opacity': shortest(s.sidebarColorOpacity) + '%',
      '--sidebar-color-ink': inkFor(s.sidebarColor),
    },
  };
}

export function layoutOutput(s: VisualSettings): RootOutput {
  return {
    attributes: {
      'data-sidebar-mode': s.sidebarMode,
      'data-instance-layout': s.instanceLayout,
      'data-instance-artwork': s.instanceArtwork,
      'data-button-density': s.buttonDensity,
    },
    properties: {},
  };
}

export function otherOutput(s: VisualSettings, registry: readonly WallpaperEntry[]): RootOutput {
  const sidebarArt = findWallpaper(registry, s.sidebar)?.sidebar ?? fallbackSidebarArt;
  const materialBlur = s.quality === 'low' ? 0 : s.focus ? Math.min(s.surfaceBlur, 4) : s.surfaceBlur;
  return {
    attributes: {
      'data-ui-font': s.font,
      'data-minecraft': s.minecraft,
      'data-ambient': s.ambient,
      'data-sidebar-side': s.sidebarSide,
      'data-cursor': s.cursor,
      'data-quality': s.quality,
      'data-focus': String(s.focus),
      'data-frost': String(s.frost),
    },
    properties: {
      '--ui-font-scale': shortest(s.fontScale / 100),
      '--material-blur': shortest(materialBlur) + 'px',
      '--glass-strength': shortest(s.glassIntensity / 100),
      '--ui-font': s.font === 'Monocraft' && s.minecraft === 'headings' ? 'Nunito' : fontFamily(s.font),
      '--heading-font': fontFamily(s.font),
      '--sidebar-art': cssUrl(sidebarArt),
    },
  };
}

export type OutputGroup = 'background' | 'sidebarColour' | 'layout' | 'materials' | 'other';

export function groupOutput(group: OutputGroup, s: VisualSettings, registry: readonly WallpaperEntry[]): RootOutput {
  switch (group) {
    case 'background':
      return backgroundOutput(s);
    case 'sidebarColour':
      return sidebarColourOutput(s);
    case 'layout':
      return layoutOutput(s);
    case 'materials':
      return computeMaterials(s);
    case 'other':
      return otherOutput(s, registry);
  }
}

export const allGroups: readonly OutputGroup[] = ['background', 'sidebarColour', 'layout', 'materials', 'other'];

export function writeOutput(root: HTMLElement, output: RootOutput): void {
  for (const [name, value] of Object.entries(output.attributes))
    if (root.getAttribute(name) !== value) root.setAttribute(name, value);
  for (const [name, value] of Object.entries(output.properties))
    if (root.style.getPropertyValue(name) !== value) root.style.setProperty(name, value);
}
