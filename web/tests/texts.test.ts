import { describe, expect, it } from 'vitest';

import { en, readLanguage, ru, t } from '../src/texts/texts';

describe('texts', () => {
  it('defines every text in both languages, none empty', () => {
    expect(Object.keys(ru).sort()).toEqual(Object.keys(en).sort());
    for (const table of [en, ru]) for (const value of Object.values(table)) expect(value.trim()).not.toBe('');
  });

  it('keeps the product word in both languages', () => {
    expect(t('appName', 'en')).toBe('Pellix');
    expect(t('appName', 'ru')).toBe('Pellix');
    expect(t('loading', 'ru')).toBe('Загрузка');
  });

  it.each([
    ['ru', 'ru'],
    ['en', 'en'],
    ['RU', 'en'],
    [null, 'en'],
  ] as const)('reads the stored language %s as %s', (stored, language) => {
    expect(readLanguage({ getItem: () => stored })).toBe(language);
  });

  it('falls back to English when storage cannot be read', () => {
    expect(
      readLanguage({
        getItem: () => {
          throw new Error('denied');
        },
      }),
    ).toBe('en');
    expect(readLanguage(null)).toBe('en');
  });
});
