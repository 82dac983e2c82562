// The interface language: chosen once at the root and read by every component through the
// context, so a change of language re-renders each text with the other half of its table.
import { createContext, type ComponentChildren } from 'preact';
import { useContext, useMemo, useState } from 'preact/hooks';

import { initialLanguage, localeOf, storeLanguage, type Language } from './texts';

type LanguageChoice = { language: Language; setLanguage: (language: Language) => void };

// English with nothing to change it where no provider is above (a component rendered on its own).
const LanguageContext = createContext<LanguageChoice>({ language: 'en', setLanguage: () => {} });

const storage = () => (typeof localStorage === 'undefined' ? null : localStorage);

// Holds the choice: the stored one, else the browser's; marks the document with it and stores it.
export function LanguageProvider({ children }: { children: ComponentChildren }) {
  const [language, setLanguage] = useState<Language>(() => initialLanguage(storage(), navigator.language));
  // Set before the next paint, and stored on every start so a first start keeps the browser's.
  useMemo(() => {
    document.documentElement.lang = language;
    storeLanguage(storage(), language);
  }, [language]);
  const choice = useMemo(() => ({ language, setLanguage }), [language]);
  return <LanguageContext.Provider value={choice}>{children}</LanguageContext.Provider>;
}

export function useLanguage(): Language {
  return useContext(LanguageContext).language;
}

// The locale of the interface language, for numbers and dates.
export function useLocale(): string {
  return localeOf(useLanguage());
}

export function useSetLanguage(): (language: Language) => void {
  return useContext(LanguageContext).setLanguage;
}

// The half of a paired table (`{ en, ru }`) in the interface language.
export function useTexts<T>(table: { readonly en: T; readonly ru: T }): T {
  return table[useLanguage()];
}
