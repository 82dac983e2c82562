// Texts of the shared controls: the select's fallback name and the text menu.
import { defineTexts } from './define';

export const controlsTexts = defineTexts(
  {
    selectFallbackName: 'Choose an option',
    menuCopy: 'Copy',
    menuPaste: 'Paste',
    menuSelectAll: 'Select all',
    menuClipboardRefused: 'Use Ctrl+C / Ctrl+V to copy or paste.',
  },
  {
    selectFallbackName: 'Выберите вариант',
    menuCopy: 'Копировать',
    menuPaste: 'Вставить',
    menuSelectAll: 'Выделить всё',
    menuClipboardRefused: 'Используйте Ctrl+C / Ctrl+V для копирования и вставки.',
  },
);

export type ControlsTextKey = keyof (typeof controlsTexts)['en'];
