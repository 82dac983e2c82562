import { describe, expect, it } from 'vitest';

import { computeMaterials } from '../src/appearance/materials';
import {
  defaultCategories,
  defaultVisualSettings,
  mergeVisualPatch,
  type VisualPatch,
  type VisualSettings,
} from '../src/appearance/visual_settings';
import type { MaterialCapabilities } from '../src/appearance/window_material';
import {
  applyPreset,
  launcherSourcePatch,
  presetChoices,
  setCategoryStyle,
  setLinked,
  sidebarPicturePatch,
  surfaceRangesDisabled,
  swatchSettings,
} from '../src/views/settings/panels/panel_logic';

const base: VisualSettings = { ...defaultVisualSettings, materialCategories: { ...defaultCategories } };
const linked = (style: VisualSettings['materialStyle']): VisualSettings => mergeVisualPatch(base, applyPreset(style as 'solid'));

describe('the surfaces panel', () => {
  // What each control of the panel commits, applied to the default record ("pellix").
  it.each<[string, (s: VisualSettings) => VisualPatch, string]>([
    ['a preset choice', () => applyPreset('glass'), 'glass'],
    ['the reset button', () => applyPreset('pellix'), 'pellix'],
    ['the corner radius', () => ({ materialRadius: 24 }), 'pellix'],
    ['surface opacity', () => ({ surfaceOpacity: 60 }), 'custom'],
    ['surface blur', () => ({ surfaceBlur: 4 }), 'custom'],
    ['linking the styles', (s) => setLinked(s, true), 'custom'],
    ['one category style', (s) => setCategoryStyle(s, 'cards', 'clear'), 'custom'],
    ['material intensity', () => ({ materialIntensity: 70 }), 'custom'],
    ['titlebar intensity', () => ({ titlebarMaterialIntensity: 20 }), 'custom'],
    ['the accent tint', () => ({ materialAccent: true }), 'custom'],
    ['reduce transparency', () => ({ reduceTransparency: true }), 'custom'],
  ])('%s leaves the preset %s', (_, patch, preset) => {
    expect(mergeVisualPatch(base, patch(base)).materialPreset).toBe(preset);
  });

  it('links with the cards style and unlinks keeping what every category showed', () => {
    const unlinkedBase = { ...base, materialCategories: { ...defaultCategories, cards: 'liquid' as const } };
    expect(setLinked(unlinkedBase, true)).toEqual({ materialLinked: true, materialStyle: 'liquid' });
    const soft = linked('soft');
    const apart = mergeVisualPatch(soft, setLinked(soft, false));
    expect(apart.materialLinked).toBe(false);
    expect(Object.values(apart.materialCategories)).toEqual(Array(8).fill('soft'));
    // A category's own style from the linked state: the others keep the shared style.
    const one = mergeVisualPatch(soft, setCategoryStyle(soft, 'popovers', 'glass'));
    expect(one.materialLinked).toBe(false);
    expect(one.materialCategories).toEqual({ ...Object.fromEntries(Object.keys(defaultCategories).map((c) => [c, 'soft'])), popovers: 'glass' });
  });

  it('acts on opacity and blur only where a category can show them', () => {
    const cases: [string, VisualSettings, { opacity: boolean; blur: boolean }][] = [
      ['the default mix', base, { opacity: false, blur: false }],
      ['all solid', linked('solid'), { opacity: true, blur: true }],
      ['all transparent', linked('transparent'), { opacity: false, blur: true }],
      ['only the compact controls see-through', mergeVisualPatch(linked('solid'), setCategoryStyle(linked('solid'), 'buttons', 'glass')), { opacity: false, blur: true }],
      ['the sidebar in glass', mergeVisualPatch(linked('solid'), setCategoryStyle(linked('solid'), 'sidebar', 'glass')), { opacity: false, blur: false }],
      ['low quality', { ...base, quality: 'low' }, { opacity: true, blur: true }],
      ['focus mode', { ...base, focus: true }, { opacity: true, blur: true }],
    ];
    for (const [name, settings, expected] of cases) expect(surfaceRangesDisabled(settings), name).toEqual(expected);
  });

  it('lists the extra presets only while they are in force', () => {
    const plain = ['pellix', 'solid', 'soft', 'vibrancy', 'glass', 'clear', 'liquid', 'transparent'];
    expect(presetChoices('pellix')).toEqual(plain);
    expect(presetChoices('graphite')).toEqual([...plain, 'graphite']);
    expect(presetChoices('custom')).toEqual([...plain, 'custom']);
  });

  it('draws each swatch with its style whatever the record is forced to', () => {
    const forced = { ...base, focus: true, quality: 'low' as const, glassIntensity: 0 };
    const glass = computeMaterials(swatchSettings(forced, 'glass')).properties;
    expect(glass['--mat-cards-opacity']).toBe('72.0%');
    expect(glass['--mat-cards-blur']).toBe('18.0px');
    expect(computeMaterials(swatchSettings(forced, 'solid')).properties['--mat-cards-filter']).toBe('none');
  });
});

describe('the background and sidebar panels', () => {
  const caps = (...supported: string[]): MaterialCapabilities => ({ platform: 'windows', build: 22631, supported: ['solid', ...supported] });
  it.each<[string, Pick<VisualSettings, 'app'>, VisualSettings['backgroundSource'], MaterialCapabilities, VisualPatch]>([
    ['a picture', { app: 'meadow' }, 'pellix', caps(), { backgroundSource: 'pellix' }],
    ['a picture after the retired default', { app: 'normal' }, 'pellix', caps(), { backgroundSource: 'pellix', app: 'meadow' }],
    ['the theme colour', { app: 'meadow' }, 'solid', caps('acrylic'), { backgroundSource: 'solid' }],
    ['the desktop with acrylic', { app: 'meadow' }, 'desktop', caps('transparent', 'acrylic', 'mica'), { backgroundSource: 'desktop', material: 'acrylic' }],
    ['the desktop without acrylic', { app: 'meadow' }, 'desktop', caps('transparent'), { backgroundSource: 'desktop', material: 'transparent' }],
  ])('choosing %s', (_, s, source, capabilities, expected) => {
    expect(launcherSourcePatch(s, source, capabilities)).toEqual(expected);
  });

  it('gives the sidebar a material that shows its picture', () => {
    const solid = linked('solid');
    const next = mergeVisualPatch(solid, sidebarPicturePatch(solid, { sidebarBackgroundSource: 'picture' }));
    expect(next.materialLinked).toBe(false);
    expect(next.materialCategories).toEqual({ ...Object.fromEntries(Object.keys(defaultCategories).map((c) => [c, 'solid'])), sidebar: 'vibrancy' });
    expect(next.sidebarBackgroundSource).toBe('picture');
    // A sidebar that already shows pictures is left alone.
    expect(sidebarPicturePatch(base, { sidebar: 'winter-island' })).toEqual({ sidebar: 'winter-island' });
  });
});
