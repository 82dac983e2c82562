import { expect, test } from 'vitest';

import { chooseAmbientPatch, effectInForce, effectPresetPatch, particleCount, particleStyle } from '../src/appearance/effects';
import { defaultVisualSettings } from '../src/appearance/visual_settings';
import { builtinWallpapers } from '../src/appearance/registry';

test.each([
  [{ app: 'meadow', sidebar: 'winter-island' }, 'snow'],
  [{ app: 'meadow', sidebarBackgroundSource: 'color' as const }, 'snow'],
  [{ app: 'crimson-fortress' }, 'embers'],
  [{ backgroundSource: 'solid' as const, sidebar: 'amethyst-cave' }, 'sakura'],
  [{ ambient: 'autumn' as const, app: 'crimson-fortress' }, 'autumn'],
])('the automatic effect for %j is %s', (patch, effect) => {
  expect(effectInForce({ ...defaultVisualSettings, ambient: 'automatic', ...patch }, builtinWallpapers)).toBe(effect);
});

test.each([
  [24, 'balanced', 16],
  [24, 'low', 6],
  [24, 'high', 24],
  [12.5, 'balanced', 13],
  [1, 'high', 4],
  ['many', 'balanced', 12],
])('density %j at %s quality shows %d particles', (density, quality, count) => {
  expect(particleCount(density, quality)).toBe(count);
});

test('particle timing: durations, negative delays and the speed bound', () => {
  const params = { effect: 'snow' as const, density: 12, speed: 100, opacity: 20, size: 100, wind: 100, quality: 'balanced' };
  expect(particleStyle(0, params).duration).toBe(22);
  expect(particleStyle(0, params).delay).toBeCloseTo(-3.3, 6);
  expect(particleStyle(1, params).duration).toBe(26);
  expect(particleStyle(1, params).delay).toBeCloseTo(-19.97, 2);
  expect(particleStyle(0, { ...params, effect: 'embers' }).duration).toBe(10);
  expect(particleStyle(0, { ...params, speed: 200 }).duration).toBeCloseTo(22 / 1.8, 9);
  expect([particleStyle(1, params).drift, particleStyle(2, params).drift]).toEqual(['65px', '-55px']);
});

test('choosing an effect and a preset', () => {
  expect(chooseAmbientPatch('snow', { effectPreset: 'off', particleOpacity: 20 })).toEqual({ ambient: 'snow', effectPreset: 'custom', particleOpacity: 35 });
  expect(chooseAmbientPatch('off', { effectPreset: 'high', particleOpacity: 40 })).toEqual({ ambient: 'off', effectPreset: 'off' });
  const high = effectPresetPatch('high', { ambient: 'off' });
  expect(high).toMatchObject({ ambient: 'snow', density: 24 });
  expect([particleCount(high.density, 'balanced'), particleCount(high.density, 'high')]).toEqual([16, 24]);
});
