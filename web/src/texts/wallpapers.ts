// Texts of the wallpapers: the gallery, import and removal, and the Home banner's controls. The
// pictures' own names are the same in both languages.
import { defineTexts } from './define';

export const wallpapersTexts = defineTexts(
  {
    wallpaperGallery: 'Wallpaper gallery',
    wallpaperShowAll: 'Show all wallpapers',
    wallpaperCollapse: 'Collapse gallery',
    wallpaperChoose: 'Choose wallpaper',
    wallpaperImport: 'Choose custom image',
    wallpaperImporting: 'Importing…',
    wallpaperRemove: 'Remove image',
    wallpaperReadFailed: 'Cannot read imported background',
    heroGroup: 'Home background',
    heroPrevious: 'Previous background',
    heroNext: 'Next background',
    heroShow: 'Show background',
    backgroundTitle: 'Launcher background',
    wallpaperVisibility: 'Wallpaper visibility',
    homeSettings: 'Home',
    showHero: 'Show Home banner',
    heroRotation: 'Rotate Home backgrounds',
    heroSpeed: 'Rotation speed',
  },
  {
    wallpaperGallery: 'Галерея фонов',
    wallpaperShowAll: 'Показать все фоны',
    wallpaperCollapse: 'Свернуть галерею',
    wallpaperChoose: 'Выбрать изображение',
    wallpaperImport: 'Выбрать своё изображение',
    wallpaperImporting: 'Импорт…',
    wallpaperRemove: 'Удалить изображение',
    wallpaperReadFailed: 'Не удалось прочитать импортированный фон',
    heroGroup: 'Фон главной страницы',
    heroPrevious: 'Предыдущий фон',
    heroNext: 'Следующий фон',
    heroShow: 'Показать фон',
    backgroundTitle: 'Фон лаунчера',
    wallpaperVisibility: 'Видимость изображения',
    homeSettings: 'Главная страница',
    showHero: 'Показывать баннер на главной',
    heroRotation: 'Менять фоны главной страницы',
    heroSpeed: 'Интервал смены',
  },
);

export type WallpapersTextKey = keyof (typeof wallpapersTexts)['en'];
