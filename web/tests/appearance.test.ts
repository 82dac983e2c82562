import { describe, expect, test } from 'vitest';

import { computeMaterials, presetPatch } from '../src/appearance/materials';
import { effectivePalette, readPlainPrefs, writePlainPrefs } from '../src/appearance/prefs';
import { inkFor, otherOutput, windowVeilOpacity } from '../src/appearance/root_output';
import {
  defaultVisualSettings,
  firstRunVisualSettings,
  mergeVisualPatch,
  readVisualSettings,
  type VisualSettings,
} from '../src/appearance/visual_settings';
import { builtinWallpapers } from '../src/appearance/registry';

describe('reading the stored visual record', () => {
  const cases: { name: string; stored: string | null; expect: Partial<VisualSettings> | ((s: VisualSettings) => void) }[] = [
    { name: 'no key', stored: null, expect: firstRunVisualSettings },
    { name: 'empty object', stored: '{}', expect: firstRunVisualSettings },
    { name: 'an array', stored: '[]', expect: firstRunVisualSettings },
    { name: 'a number', stored: '5', expect: firstRunVisualSettings },
    { name: 'unparsable', stored: '{"quality": ', expect: firstRunVisualSettings },
    { name: 'speed above range', stored: '{"particleSpeed": 200}', expect: { particleSpeed: 180 } },
    { name: 'font scale not offered', stored: '{"fontScale": 105}', expect: { fontScale: 100 } },
    { name: 'upper-case colour', stored: '{"sidebarColor": "#A1B2C3"}', expect: { sidebarColor: '#a1b2c3' } },
    { name: 'colour name', stored: '{"sidebarColor": "red"}', expect: { sidebarColor: '#273343' } },
    {
      name: 'bad treatment position and out-of-range zoom',
      stored: '{"globalTreatment": {"position": "middle", "zoom": 400, "overlay": "x"}}',
      expect: (s) => expect(s.globalTreatment).toEqual({ ...defaultVisualSettings.globalTreatment, zoom: 140 }),
    },
    {
      name: 'only an unknown background source',
      stored: '{"backgroundSource": "video"}',
      expect: { ...defaultVisualSettings, backgroundSource: 'pellix', cursor: 'custom', showCommunity: true },
    },
    {
      name: 'record from before the background rework',
      stored: '{"intensity": 45, "globalTreatment": {"overlay": 65}, "app": "normal"}',
      expect: (s) => {
        expect([s.intensity, s.globalTreatment.overlay, s.app, s.backgroundVersion]).toEqual([85, 28, 'meadow', 1]);
      },
    },
    {
      name: 'the same values in a current record',
      stored: '{"backgroundVersion": 1, "intensity": 45, "globalTreatment": {"overlay": 65}}',
      expect: (s) => expect([s.intensity, s.globalTreatment.overlay]).toEqual([45, 65]),
    },
    { name: 'comfortable cards before compact cards', stored: '{"instanceLayout": "comfortable"}', expect: { instanceLayout: 'compact' } },
    { name: 'comfortable cards chosen since', stored: '{"compactCardsVersion": 1, "instanceLayout": "comfortable"}', expect: { instanceLayout: 'comfortable' } },
    { name: 'retired ids', stored: '{"backgroundVersion": 1, "app": "darkblue", "sidebar": "default"}', expect: { app: 'meadow', sidebar: 'meadow' } },
    { name: '"default" is kept as a launcher wallpaper id', stored: '{"app": "default"}', expect: { app: 'default' } },
    { name: 'clear preset shown as linked glass', stored: '{"materialPreset": "clear", "materialLinked": true, "materialStyle": "glass"}', expect: { materialStyle: 'clear' } },
    { name: 'unknown preset and style', stored: '{"materialPreset": "neon", "materialStyle": "chrome"}', expect: { materialPreset: 'pellix', materialStyle: 'glass' } },
    {
      name: 'a bad category keeps its default, a good one is taken',
      stored: '{"materialCategories": {"cards": "liquid", "buttons": 3}}',
      expect: (s) => expect([s.materialCategories.cards, s.materialCategories.buttons]).toEqual(['liquid', 'soft']),
    },
    { name: 'wrong types and non-finite numbers', stored: '{"focus": "yes", "blur": null, "density": "1e9", "glass": 1e999}', expect: { focus: false, blur: 8, density: 12, glass: 22 } },
    { name: 'tag limit is rounded and clamped', stored: '{"catalogTagLimit": 14.6}', expect: { catalogTagLimit: 12 } },
    { name: 'radius is clamped, not rounded', stored: '{"materialRadius": 8.4}', expect: { materialRadius: 8.4 } },
  ];
  for (const c of cases) {
    test(c.name, () => {
      const read = readVisualSettings(c.stored);
      if (typeof c.expect === 'function') c.expect(read);
      else expect(read).toMatchObject(c.expect);
    });
  }
});

test('a committed surface change makes the preset custom unless it names a preset', () => {
  const base = { ...defaultVisualSettings };
  expect(mergeVisualPatch(base, { surfaceOpacity: 60 }).materialPreset).toBe('custom');
  expect(mergeVisualPatch(base, { ...presetPatch('glass') }).materialPreset).toBe('glass');
  expect(mergeVisualPatch(base, { blur: 3 }).materialPreset).toBe('pellix');
});

describe('plain keys', () => {
  const storage = (values: Record<string, string>) => ({ getItem: (k: string) => values[k] ?? null });
  test.each([
    [{}, { mode: 'amoled', accent: 'monochrome', preset: 'graphite', compact: false, reducedMotion: false }],
    [{ 'pellix-mode': 'sepia', 'pellix-compact': 'yes', 'pellix-motion': 'Reduced' }, { mode: 'amoled', compact: false, reducedMotion: false }],
    [{ 'pellix-mode': 'system', 'pellix-compact': 'true', 'pellix-motion': 'reduced', 'pellix-accent': 'teal' }, { mode: 'system', compact: true, reducedMotion: true, accent: 'teal' }],
  ])('%j reads as %j', (values, expected) => {
    expect(readPlainPrefs(storage(values))).toMatchObject(expected);
  });

  test('storage that throws reads as the defaults and loses writes quietly', () => {
    const broken = {
      getItem: () => {
        throw new Error('denied');
      },
      setItem: () => {
        throw new Error('quota');
      },
    };
    const prefs = readPlainPrefs(broken);
    expect(prefs.mode).toBe('amoled');
    expect(() => writePlainPrefs(broken, prefs)).not.toThrow();
  });

  test.each([
    ['frost', 'dark', 'graphite'],
    ['frost', 'light', 'frost'],
    ['graphite', 'light', 'white'],
    ['midnight', 'amoled', 'midnight'],
  ] as const)('palette %s in %s mode is %s', (stored, mode, effective) => {
    expect(effectivePalette(stored, mode)).toBe(effective);
  });
});

describe('root output', () => {
  test('focus mode, low quality and the Minecraft-style headings', () => {
    const s = { ...defaultVisualSettings, surfaceBlur: 16 };
    expect(otherOutput({ ...s, focus: true }, builtinWallpapers).properties['--material-blur']).toBe('4px');
    expect(otherOutput({ ...s, focus: true, quality: 'low' }, builtinWallpapers).properties['--material-blur']).toBe('0px');
    const mono = otherOutput({ ...s, font: 'Monocraft', minecraft: 'headings' }, builtinWallpapers).properties;
    expect([mono['--ui-font'], mono['--heading-font']]).toEqual(['Nunito', '"Pixelify Sans"']);
  });

  test('a sidebar picture that is missing falls back to the meadow, quoted safely', () => {
    const out = otherOutput({ ...defaultVisualSettings, sidebar: 'gone' }, builtinWallpapers).properties['--sidebar-art'];
    expect(out).toBe('url("/backgrounds/meadow.webp")');
    const hostile = otherOutput({ ...defaultVisualSettings, sidebar: 'x' }, [
      { id: 'x', name: 'x', ambient: 'off', custom: true, sidebar: 'blob:a") ; background: red; ("' },
    ]).properties['--sidebar-art'];
    expect(hostile).toBe('url("blob:a%22%29%20;%20background:%20red;%20%28%22")');
  });

  test.each([
    ['#ffffff', '#111111'],
    ['#273343', '#ffffff'],
    ['#f0c040', '#111111'],
    ['#888888', '#111111'],
    ['#777777', '#ffffff'],
    ['red', '#ffffff'],
  ])('ink on %s is %s', (colour, ink) => expect(inkFor(colour)).toBe(ink));

  test.each([
    [55, 'theme', '45%'],
    [55, 'strong', '57%'],
    [55, 'neutral', '37%'],
    [0, 'strong', '100%'],
    [100, 'neutral', '0%'],
  ] as const)('window veil at transparency %d with %s tint is %s', (windowTransparency, tint, veil) => {
    expect(windowVeilOpacity({ windowTransparency, tint })).toBe(veil);
  });
});

describe('surface materials', () => {
  const props = (s: VisualSettings) => computeMaterials(s).properties;
  const d = defaultVisualSettings;

  test('the default record', () => {
    const p = props(d);
    expect([p['--mat-cards-opacity'], p['--mat-cards-blur'], p['--mat-cards-saturation'], p['--mat-cards-light']]).toEqual([
      '72.0%', '16.0px', '1.00', 'rgb(255 255 255 / 0.041)',
    ]);
    expect(p['--mat-cards-shadow']).toBe('0 8px 28px rgb(0 0 0 / calc(0.059 * var(--material-shadow-strength)))');
    expect([p['--mat-buttons-opacity'], p['--mat-buttons-blur'], p['--mat-buttons-filter']]).toEqual(['86.0%', '0.0px', 'none']);
    expect(p['--mat-buttons-shadow']).toBe('0 2px 11px rgb(0 0 0 / calc(0.020 * var(--material-shadow-strength)))');
    expect([p['--mat-popovers-opacity'], p['--mat-popovers-blur']]).toEqual(['92.0%', '20.0px']);
    expect([p['--mat-sidebar-opacity'], p['--mat-sidebar-blur'], p['--mat-sidebar-saturation']]).toEqual(['70.0%', '22.9px', '1.18']);
    expect([p['--mat-titlebar-opacity'], p['--mat-titlebar-shadow']]).toEqual(['8.0%', 'none']);
  });

  test('the desktop source thins every translucent surface', () => {
    const p = props({ ...d, backgroundSource: 'desktop' });
    expect(p['--mat-cards-opacity']).toBe('51.8%');
    expect(p['--mat-popovers-opacity']).toBe('66.2%');
  });

  test.each([{ focus: true }, { reduceTransparency: true }, { quality: 'low' as const }])('opaque mode %j', (patch) => {
    const p = props({ ...d, ...patch });
    for (const c of ['cards', 'buttons', 'sidebar', 'popovers', 'dialogs', 'inputs', 'titlebar', 'floating']) {
      expect([p[`--mat-${c}-opacity`], p[`--mat-${c}-blur`], p[`--mat-${c}-filter`]]).toEqual(['100.0%', '0.0px', 'none']);
    }
  });

  test.each([
    [19, { cards: '19px', sidebar: '20.9px', popovers: '23.75px', dialogs: '24.7px', floating: '21.85px', buttons: '10.45px', inputs: '10.45px', titlebar: '0px' }],
    [8, { cards: '8px', buttons: '8px' }],
  ])('radius %d', (materialRadius, expected) => {
    const p = props({ ...d, materialRadius });
    for (const [c, value] of Object.entries(expected)) expect(p[`--mat-${c}-radius`]).toBe(value);
  });

  test('the clear preset links every category to clear glass', () => {
    const s = mergeVisualPatch(d, presetPatch('clear'));
    expect(computeMaterials(s).attributes['data-material-dialogs']).toBe('clear');
    expect(s.materialPreset).toBe('clear');
  });
});
