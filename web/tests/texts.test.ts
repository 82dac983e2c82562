import { describe, expect, it } from 'vitest';

import * as areas from '../src/texts/areas';
import type { TextPair } from '../src/texts/define';
import { englishTexts, initialLanguage, russianTexts, t, tagLabel, type TextKey } from '../src/texts/texts';

// Every text table of the interface, found by its shape in every file of texts/.
const modules = import.meta.glob('../src/texts/*.ts', { eager: true }) as Record<string, Record<string, unknown>>;
const pairs = Object.entries(modules).flatMap(([file, exports]) =>
  Object.entries(exports)
    .filter(([, value]) => value && typeof value === 'object' && 'en' in value && 'ru' in value)
    .map(([name, value]) => [`${file} ${name}`, value as TextPair] as const),
);

describe('texts', () => {
  it('finds the tables of every area', () => {
    const names = pairs.map(([name]) => name.replace(/^.*\//, ''));
    for (const expected of ['frame.ts frameTexts', 'errors.ts errorFamilies', 'tasks.ts taskTexts', 'titlebar.ts titlebarTexts', 'dialogs.ts dialogTexts',
      'appearance.ts appearanceTexts', 'controls.ts controlsTexts', 'wallpapers.ts wallpapersTexts'])
      expect(names).toContain(expected);
  });

  it.each(pairs)('%s has the same keys in both languages and no empty text', (_, pair) => {
    expect(Object.keys(pair.ru)).toEqual(Object.keys(pair.en));
    for (const table of [pair.en, pair.ru])
      for (const value of Object.values(table)) {
        const texts = Array.isArray(value) ? value : [value];
        for (const text of texts) expect(String(text).trim()).not.toBe('');
      }
  });

  it('gives every key of the dictionary to exactly one area', () => {
    const owners = new Map<string, string[]>();
    for (const [area, pair] of Object.entries(areas))
      for (const key of Object.keys(pair.en)) owners.set(key, [...(owners.get(key) ?? []), area]);
    expect([...owners].filter(([, names]) => names.length > 1)).toEqual([]);
  });

  it('merges the areas into one dictionary of the 297 shared keys', () => {
    expect(Object.keys(englishTexts)).toHaveLength(297);
    expect(Object.keys(russianTexts)).toEqual(Object.keys(englishTexts));
    expect(t('home', 'ru')).toBe('Главная');
    expect(t('graphite', 'ru')).toBe('Pellix Graphite');
    expect(t('nothing' as TextKey, 'ru')).toBe('');
    expect([t('wallpaperGallery', 'ru'), t('menuCopy', 'ru'), t('materialTint', 'ru')]).toEqual(['Галерея фонов', 'Копировать', 'Интенсивность тонирования']);
  });

  const stored = (value: string | null | Error) => ({
    getItem: () => {
      if (value instanceof Error) throw value;
      return value;
    },
  });
  it.each([
    ['de', 'ru-RU', 'ru'],
    ['de', 'en-US', 'en'],
    ['ru', 'en-US', 'ru'],
    ['en', 'ru', 'en'],
    [null, 'RU', 'ru'],
    ['RU', 'en', 'en'],
    [new Error('denied'), 'ru-UA', 'ru'],
    [null, undefined, 'en'],
  ] as const)('stored %s with browser %s starts in %s', (value, browser, language) => {
    expect(initialLanguage(stored(value), browser)).toBe(language);
  });

  it.each([
    ['world-generation', 'en', 'World Generation'],
    ['world-generation', 'ru', 'Генерация мира'],
    ['performance-boost', 'en', 'Performance Boost'],
    ['performance__boost', 'ru', 'Performance Boost'],
    ['iris', 'ru', 'Iris'],
    ['NeoForge', 'en', 'NeoForge'],
    ['kitchen-sink', 'ru', 'Всё в одном'],
    ['vanilla-like', 'en', 'Vanilla-like'],
    ['worldgen', 'en', 'World generation'],
  ] as const)('tagLabel(%s) in %s is %s', (id, language, label) => {
    expect(tagLabel(id, language)).toBe(label);
  });
});
