// A table of texts in both languages. The type holds the Russian table to the English keys, so a
// text missing in one language is a build error.
export interface TextPair<K extends string = string> {
  en: Readonly<Record<K, string>>;
  ru: Readonly<Record<K, string>>;
}

export function defineTexts<const E extends Record<string, string>>(
  en: E,
  ru: Record<keyof E & string, string>,
): TextPair<keyof E & string> {
  return { en, ru };
}
