// Texts of the shared controls: the select's fallback name and the text menu.
import type { Language } from './texts';

export const en = {
  selectFallbackName: 'Choose an option',
  menuCopy: 'Copy',
  menuPaste: 'Paste',
  menuSelectAll: 'Select all',
  menuClipboardRefused: 'Use Ctrl+C / Ctrl+V to copy or paste.',
} as const;

export type ControlsTextKey = keyof typeof en;

export const ru: Record<ControlsTextKey, string> = {
  selectFallbackName: 'Выберите вариант',
  menuCopy: 'Копировать',
  menuPaste: 'Вставить',
  menuSelectAll: 'Выделить всё',
  menuClipboardRefused: 'Используйте Ctrl+C / Ctrl+V для копирования и вставки.',
};

export function controlsTexts(language: Language): Record<ControlsTextKey, string> {
  return language === 'ru' ? ru : en;
}
