// The Screenshots page's texts.
import { defineTexts } from './define';

export const screenshotTexts = defineTexts(
  {
    heading: 'Screenshots',
    empty: 'No screenshots yet',
    open: 'Open screenshot',
    openFolder: 'Open folder',
    browser: 'Screenshots from your installed instances will appear here.',
  },
  {
    heading: 'Скриншоты',
    empty: 'Пока нет скриншотов',
    open: 'Открыть скриншот',
    openFolder: 'Открыть папку',
    browser: 'Здесь появятся снимки из установленных сборок.',
  },
);
