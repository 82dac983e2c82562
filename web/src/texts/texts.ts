// The shared dictionaries (English and Russian, the same keys), the lookup `t`, the language choice
// and `tagLabel`. The dictionary is the union of the area files listed in areas.ts; texts that only
// one component shows live in paired tables of their own (texts/titlebar.ts and the like).
import * as areas from './areas';
import { categoryKeys, loaderLabels, tagTexts } from './catalog';

type Areas = typeof areas;
export type TextKey = { [A in keyof Areas]: keyof Areas[A]['en'] }[keyof Areas];
export type Language = 'en' | 'ru';
export type Lookup = (key: TextKey) => string;

function merged(language: Language): Readonly<Record<TextKey, string>> {
  return Object.assign({}, ...Object.values(areas).map((area) => area[language]));
}

export const englishTexts = merged('en');
export const russianTexts = merged('ru');

export const languageKey = 'pellix-language';

// The stored choice when it is exactly "ru" or "en"; otherwise Russian for a browser language that
// begins with "ru"; otherwise English. Storage that cannot be read counts as no choice.
export function initialLanguage(storage: Pick<Storage, 'getItem'> | null, browserLanguage: string | undefined): Language {
  let stored: string | null = null;
  try {
    stored = storage?.getItem(languageKey) ?? null;
  } catch {
    stored = null;
  }
  if (stored === 'ru' || stored === 'en') return stored;
  return (browserLanguage ?? '').toLowerCase().startsWith('ru') ? 'ru' : 'en';
}

// The locale that numbers and dates are written in for the interface language.
export function localeOf(language: Language): string {
  return language === 'ru' ? 'ru-RU' : 'en-US';
}

// Writes the language where the next start reads it; storage that refuses is ignored.
export function storeLanguage(storage: Pick<Storage, 'setItem'> | null, language: Language): void {
  try {
    storage?.setItem(languageKey, language);
  } catch {
    // The choice still holds for this run.
  }
}

// The text of a key in the language; a key the chosen dictionary lacks (or holds empty) takes the
// English text; an unknown key gives the empty text.
export function t(key: TextKey, language: Language): string {
  const text = (language === 'ru' ? russianTexts : englishTexts)[key];
  return text || englishTexts[key] || '';
}

export function lookupFor(language: Language): Lookup {
  return (key) => t(key, language);
}

// The display name of a tag, category or loader id.
export function tagLabel(id: string, language: Language): string {
  const key = id.toLowerCase();
  if (Object.hasOwn(loaderLabels, key)) return loaderLabels[key];
  if (Object.hasOwn(categoryKeys, key)) return capitalise(t(categoryKeys[key], language));
  if (Object.hasOwn(tagTexts, key)) return tagTexts[key][language];
  const words = key.replace(/[-_]+/g, ' ').replace(/(^|\s)([a-z])/g, (_, space: string, letter: string) => space + letter.toUpperCase());
  return capitalise(words);
}

function capitalise(text: string): string {
  return text.charAt(0).toUpperCase() + text.slice(1);
}
