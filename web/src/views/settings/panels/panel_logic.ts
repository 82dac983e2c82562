// The decisions of the surfaces, background and sidebar panels that are more than one member set:
// which presets the select lists, when the surface ranges act, linking and unlinking the styles,
// and the wallpaper source choices.
import { categoryStyle, opaqueMode, presetPatch } from '../../../appearance/materials';
import {
  materialCategoryNames,
  materialStyles,
  type MaterialCategory,
  type MaterialPreset,
  type MaterialStyle,
  type VisualPatch,
  type VisualSettings,
} from '../../../appearance/visual_settings';
import type { MaterialCapabilities } from '../../../appearance/window_material';

type Preset = Exclude<MaterialPreset, 'custom'>;

// "pellix" and the seven styles always; the extra presets and "custom" only while in force.
export function presetChoices(current: MaterialPreset): MaterialPreset[] {
  const list: MaterialPreset[] = ['pellix', ...materialStyles];
  if (current === 'graphite' || current === 'minimal' || current === 'amoled' || current === 'custom') list.push(current);
  return list;
}

export const applyPreset = (preset: Preset): VisualPatch => presetPatch(preset);

// The categories the panels' styles act on, each with the style it shows now.
const shownStyles = (s: VisualSettings): Record<MaterialCategory, MaterialStyle> =>
  Object.fromEntries(materialCategoryNames.map((c) => [c, categoryStyle(s, c)])) as Record<MaterialCategory, MaterialStyle>;

// Opacity acts unless every category is solid; blur needs a category other than the compact
// controls that is neither solid nor transparent. Neither acts while surfaces are forced opaque.
export function surfaceRangesDisabled(s: VisualSettings): { opacity: boolean; blur: boolean } {
  const styles = shownStyles(s);
  const opaque = opaqueMode(s);
  const opacity = materialCategoryNames.every((c) => styles[c] === 'solid');
  const blur = materialCategoryNames
    .filter((c) => c !== 'buttons' && c !== 'inputs')
    .every((c) => styles[c] === 'solid' || styles[c] === 'transparent');
  return { opacity: opaque || opacity, blur: opaque || blur };
}

// Turning "one style everywhere" on shares the cards' style; turning it off leaves each category
// with the style it showed.
export function setLinked(s: VisualSettings, linked: boolean): VisualPatch {
  if (linked) return { materialLinked: true, materialStyle: categoryStyle(s, 'cards') };
  return { materialLinked: false, materialCategories: shownStyles(s) };
}

// One category's own style: the styles come apart first, so the others keep what they showed.
export function setCategoryStyle(s: VisualSettings, category: MaterialCategory, style: MaterialStyle): VisualPatch {
  return { materialLinked: false, materialCategories: { ...shownStyles(s), [category]: style } };
}

// The sidebar can show a picture only through a material that is not solid.
export function sidebarPicturePatch(s: VisualSettings, patch: VisualPatch): VisualPatch {
  if (categoryStyle(s, 'sidebar') !== 'solid') return patch;
  return { ...setCategoryStyle(s, 'sidebar', 'vibrancy'), ...patch };
}

// The launcher background's three sources.
export function launcherSourcePatch(
  s: Pick<VisualSettings, 'app'>,
  source: VisualSettings['backgroundSource'],
  capabilities: MaterialCapabilities,
): VisualPatch {
  if (source === 'pellix') return s.app === 'normal' ? { backgroundSource: source, app: 'meadow' } : { backgroundSource: source };
  if (source === 'solid') return { backgroundSource: source };
  const supported = capabilities.supported;
  const material = supported.includes('acrylic') ? 'acrylic' : supported.find((m) => m !== 'solid');
  return material ? { backgroundSource: source, material: material as VisualSettings['material'] } : { backgroundSource: source };
}

// The sidebar is drawn opaque in focus mode, with reduced transparency and at low quality.
export const sidebarForcedOpaque = (s: Pick<VisualSettings, 'focus' | 'reduceTransparency' | 'quality'>) =>
  s.focus || s.reduceTransparency || s.quality === 'low';

// The swatch of a style in the comparison: the record with that preset applied, at the glass
// strength, quality and focus the swatches are always drawn with.
export function swatchSettings(s: VisualSettings, style: MaterialStyle): VisualSettings {
  return { ...s, ...presetPatch(style), glassIntensity: 35, quality: 'balanced', focus: false };
}
