// Every text of the interface, in English and Russian. Both tables have the same keys; the product
// word stays "Pellix" in both.
import { version } from '../version';

export const en = {
  appName: 'Pellix',
  tagline: 'A calmer way to discover and organize Minecraft.',
  loading: 'Loading',
  bridgeTitle: 'Backend bridge',
  browserMode: 'Running in a browser: commands and events are not available.',
  aboutTitle: 'About',
  about: `**Pellix** ${version} — a launcher for the Java edition of Minecraft.`,
  language: 'Language',
} as const;

export type TextKey = keyof typeof en;

export const ru: Record<TextKey, string> = {
  appName: 'Pellix',
  tagline: 'Спокойный способ находить и упорядочивать Minecraft.',
  loading: 'Загрузка',
  bridgeTitle: 'Связь с приложением',
  browserMode: 'Запущено в браузере: команды и события недоступны.',
  aboutTitle: 'О программе',
  about: `**Pellix** ${version} — лаунчер для Java-издания Minecraft.`,
  language: 'Язык',
};

export type Language = 'en' | 'ru';

export const languageKey = 'pellix-language';

// The stored language; anything but "ru" (or storage that cannot be read) is English.
export function readLanguage(storage: Pick<Storage, 'getItem'> | null): Language {
  try {
    return storage?.getItem(languageKey) === 'ru' ? 'ru' : 'en';
  } catch {
    return 'en';
  }
}

export function t(key: TextKey, language: Language): string {
  return (language === 'ru' ? ru : en)[key];
}
