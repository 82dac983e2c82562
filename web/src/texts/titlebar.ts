// The title bar's texts.
import { defineTexts } from './define';

export const titlebarTexts = defineTexts(
  {
    minimize: 'Minimize',
    maximize: 'Maximize',
    restore: 'Restore',
    close: 'Close window',
    error: 'Window action unavailable',
  },
  {
    minimize: 'Свернуть',
    maximize: 'Развернуть',
    restore: 'Восстановить',
    close: 'Закрыть окно',
    error: 'Не удалось изменить окно',
  },
);
