// Surface materials: the seven styles, the eight categories that wear them, the presets, and the
// computation that turns the visual settings into one set of custom properties per category.
import {
  clamp,
  defaultCategories,
  defaultVisualSettings,
  materialCategoryNames,
  materialGroup,
  type MaterialCategory,
  type MaterialPreset,
  type MaterialStyle,
  type VisualPatch,
  type VisualSettings,
} from './visual_settings';

interface StyleParameters {
  opacity: number;
  blur: number;
  saturation: number;
  light: number;
  edge: number;
  shadow: number;
}

export const styleParameters: Record<MaterialStyle, StyleParameters> = {
  solid: { opacity: 100, blur: 0, saturation: 1, light: 0, edge: 0.065, shadow: 0.025 },
  soft: { opacity: 86, blur: 0.12, saturation: 1, light: 0.012, edge: 0.045, shadow: 0.04 },
  vibrancy: { opacity: 70, blur: 1.3, saturation: 1.18, light: 0, edge: 0.018, shadow: 0.07 },
  glass: { opacity: 72, blur: 1, saturation: 1, light: 0.03, edge: 0.065, shadow: 0.065 },
  clear: { opacity: 48, blur: 1, saturation: 1, light: 0.018, edge: 0.04, shadow: 0.045 },
  liquid: { opacity: 58, blur: 0.9, saturation: 1.08, light: 0.055, edge: 0.06, shadow: 0.075 },
  transparent: { opacity: 8, blur: 0, saturation: 1, light: 0, edge: 0.025, shadow: 0 },
};

export const categoryWeights: Record<MaterialCategory, number> = {
  cards: 1,
  buttons: 0.55,
  sidebar: 1.1,
  popovers: 1.25,
  dialogs: 1.3,
  inputs: 0.35,
  titlebar: 0.4,
  floating: 1.15,
};

const fillTokens: Record<MaterialCategory, string> = {
  cards: '--surface-primary',
  buttons: '--surface-primary',
  sidebar: '--surface-sidebar',
  popovers: '--surface-elevated',
  dialogs: '--surface-modal',
  inputs: '--surface-input',
  titlebar: '--surface-primary',
  floating: '--surface-primary',
};

// The values each preset sets over the material defaults.
const presetValues: Record<Exclude<MaterialPreset, 'custom'>, VisualPatch> = {
  pellix: { surfaceOpacity: 82, surfaceBlur: 16 },
  solid: { materialLinked: true, materialStyle: 'solid', materialIntensity: 40, surfaceOpacity: 100, surfaceBlur: 0 },
  soft: { materialLinked: true, materialStyle: 'soft', materialIntensity: 40, surfaceOpacity: 82, surfaceBlur: 8 },
  vibrancy: { materialLinked: true, materialStyle: 'vibrancy', materialIntensity: 60, surfaceOpacity: 76, surfaceBlur: 28 },
  glass: { materialLinked: true, materialStyle: 'glass', materialIntensity: 50, surfaceOpacity: 82, surfaceBlur: 18 },
  clear: { materialLinked: true, materialStyle: 'clear', materialIntensity: 50, surfaceOpacity: 72, surfaceBlur: 18 },
  liquid: { materialLinked: true, materialStyle: 'liquid', materialIntensity: 55, surfaceOpacity: 82, surfaceBlur: 18 },
  transparent: { materialLinked: true, materialStyle: 'transparent', materialIntensity: 40, surfaceOpacity: 60, surfaceBlur: 0 },
  graphite: { materialLinked: true, materialStyle: 'soft', materialIntensity: 40, surfaceOpacity: 82, surfaceBlur: 8 },
  minimal: { materialLinked: true, materialStyle: 'solid', materialIntensity: 40, surfaceOpacity: 100, surfaceBlur: 0 },
  amoled: {
    materialLinked: true,
    materialStyle: 'liquid',
    materialIntensity: 55,
    materialHighlight: 80,
    materialBorder: 90,
    surfaceOpacity: 90,
    surfaceBlur: 18,
  },
};

// The patch that applies a preset: every material member back to its default, then the preset's own.
export function presetPatch(preset: Exclude<MaterialPreset, 'custom'>): VisualPatch {
  const patch: Record<string, unknown> = {};
  for (const key of materialGroup) patch[key] = (defaultVisualSettings as unknown as Record<string, unknown>)[key];
  patch.materialCategories = { ...defaultCategories };
  Object.assign(patch, presetValues[preset]);
  patch.materialPreset = preset;
  return patch as VisualPatch;
}

export function categoryStyle(settings: VisualSettings, category: MaterialCategory): MaterialStyle {
  return settings.materialLinked ? settings.materialStyle : settings.materialCategories[category];
}

// Opaque surfaces everywhere: low quality, reduced transparency or focus mode.
export function opaqueMode(settings: VisualSettings): boolean {
  return settings.quality === 'low' || settings.reduceTransparency || settings.focus;
}

// Fixed decimals, rounding halves up after removing the binary noise of the products above
// (0.065 * 0.9 is 0.05849999... in floating point and should print 0.059).
export function fixed(value: number, digits: number): string {
  const scale = 10 ** digits;
  return (Math.round(Number((value * scale).toPrecision(12))) / scale).toFixed(digits);
}

// The shortest decimal form of a value, without the binary noise of a product (19 * 1.1 is 20.9).
export function shortest(value: number): string {
  return String(Number(value.toPrecision(12)));
}

export interface MaterialOutput {
  attributes: Record<string, string>;
  properties: Record<string, string>;
}

export function computeMaterials(settings: VisualSettings): MaterialOutput {
  const attributes: Record<string, string> = { 'data-reduce-transparency': String(settings.reduceTransparency) };
  const properties: Record<string, string> = {};
  const opaque = opaqueMode(settings);
  const desktop = settings.backgroundSource === 'desktop';
  const d = desktop ? 0.72 : 1;
  const so = settings.surfaceOpacity;

  for (const c of materialCategoryNames) {
    const style = categoryStyle(settings, c);
    const p = styleParameters[style];
    const w = categoryWeights[c];
    const k = c === 'sidebar' ? settings.sidebarMaterialIntensity / 100 : c === 'titlebar' ? settings.titlebarMaterialIntensity / 100 : 1;
    const s = clamp((settings.materialIntensity / 100) * k, 0, 1.5);
    const compact = c === 'buttons' || c === 'inputs';
    const full = opaque || style === 'solid';

    const f = full ? 100 : clamp((p.opacity * so / 82 + (0.5 - s) * 8) * d, 4, 98);
    const floor =
      c === 'popovers' ? clamp(so + 10, 68, 98)
      : c === 'dialogs' ? clamp(so + 6, 46, 96)
      : c === 'floating' ? clamp(so + 2, 38, 94)
      : compact ? clamp(so - 6, 24, 92)
      : 0;
    const opacity = Math.max(f, full ? 100 : floor * d);
    const blur = opaque || compact ? 0 : clamp(settings.surfaceBlur * p.blur * w * (0.75 + s * 0.5), 0, 32);
    const saturation = p.saturation * (settings.materialSaturation / 100) * (0.85 + s * 0.3);
    const light = clamp(p.light * (0.65 + s) * (settings.materialHighlight / 100) * (0.7 + settings.glassIntensity / 70), 0, 0.14);
    const edge = clamp(Math.max(p.edge, desktop ? 0.04 : 0) * (0.7 + s * 0.4) * (settings.materialBorder / 100), 0, 0.16);
    const shadow = clamp(p.shadow * (0.4 + s) * w * (settings.materialShadow / 100), 0, 0.18);
    const soft = style === 'soft';
    const y = Math.round((soft ? 4 : 8) * w);
    const r = Math.round((soft ? 20 : 28) * w);
    const drop = `0 ${y}px ${r}px rgb(0 0 0 / calc(${fixed(shadow, 3)} * var(--material-shadow-strength)))`;
    const v = (name: string) => `var(--mat-${c}-${name})`;

    attributes[`data-material-${c}`] = style;
    properties[`--mat-${c}-opacity`] = fixed(opacity, 1) + '%';
    properties[`--mat-${c}-fill`] = `color-mix(in srgb, var(${fillTokens[c]}) ${v('opacity')}, transparent)`;
    properties[`--mat-${c}-blur`] = fixed(blur, 1) + 'px';
    properties[`--mat-${c}-saturation`] = fixed(saturation, 2);
    properties[`--mat-${c}-filter`] =
      blur === 0
        ? 'none'
        : `blur(${v('blur')}) saturate(${v('saturation')}) brightness(${shortest(settings.materialBrightness / 100)}) contrast(${shortest(settings.materialContrast / 100)})`;
    properties[`--mat-${c}-light`] = `rgb(255 255 255 / ${fixed(light, 3)})`;
    properties[`--mat-${c}-glow`] = `rgb(255 255 255 / ${fixed(0.45 * light, 3)})`;
    properties[`--mat-${c}-edge`] = `color-mix(in srgb, var(--text) ${fixed(edge * 100, 1)}%, transparent)`;
    properties[`--mat-${c}-shadow`] =
      style === 'transparent' ? 'none' : style === 'liquid' ? `inset 0 1px 0 ${v('light')}, ${drop}` : drop;
    properties[`--mat-${c}-tint`] = settings.materialAccent
      ? 'color-mix(in srgb, var(--accent) 6%, transparent)'
      : style === 'vibrancy'
        ? 'color-mix(in srgb, var(--surface-secondary) 8%, transparent)'
        : 'transparent';
    properties[`--mat-${c}-sheen`] =
      style === 'liquid'
        ? `linear-gradient(155deg, ${v('glow')}, transparent 38%, rgb(255 255 255 / ${fixed(0.16 * light, 3)}) 76%, transparent)`
        : style === 'glass' || style === 'clear'
          ? `linear-gradient(180deg, ${v('glow')}, transparent 28%)`
          : 'linear-gradient(transparent,transparent)';
    properties[`--mat-${c}-radius`] = shortest(materialRadius(settings.materialRadius, c)) + 'px';
  }
  return { attributes, properties };
}

export function materialRadius(radius: number, category: MaterialCategory): number {
  if (category === 'titlebar') return 0;
  if (category === 'buttons' || category === 'inputs') return clamp(radius * 0.55, 8, 16);
  return clamp(radius * categoryWeights[category], 8, 32);
}
