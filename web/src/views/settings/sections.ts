// The Settings window's groups and sections in display order, the search over them and the rule
// for which groups of the navigation tree are open.
import { settingsWindowTexts } from '../../texts/settings_window';
import type { Language } from '../../texts/texts';

export type GroupId = 'visual' | 'game' | 'launcher';
export type SectionId =
  | 'appearance'
  | 'materials'
  | 'background'
  | 'sidebar'
  | 'layout'
  | 'typography'
  | 'effects'
  | 'window'
  | 'quality'
  | 'minecraft'
  | 'downloads'
  | 'storage'
  | 'advanced'
  | 'accountSettings'
  | 'discord'
  | 'language'
  | 'about';

export type SectionIcon = 'palette' | 'sliders' | 'image' | 'panel' | 'boxes' | 'sun' | 'monitor' | 'download' | 'library' | 'gear' | 'user' | 'activity' | 'info';

interface SectionEntry {
  id: SectionId;
  icon: SectionIcon;
  keywords: string;
}

interface GroupEntry {
  id: GroupId;
  icon: SectionIcon;
  sections: readonly SectionEntry[];
}

// The keywords hold both languages and are searched in either.
export const kGroups: readonly GroupEntry[] = [
  {
    id: 'visual',
    icon: 'palette',
    sections: [
      { id: 'appearance', icon: 'palette', keywords: 'theme dark light amoled accent palette тема цвет акцент палитра' },
      {
        id: 'materials',
        icon: 'sliders',
        keywords: 'material vibrancy glass opacity blur acrylic mica transparency оформление материал стекло прозрачность размытие скругление',
      },
      { id: 'background', icon: 'image', keywords: 'wallpaper hero rotation import фон обои главная карусель' },
      {
        id: 'sidebar',
        icon: 'panel',
        keywords: 'sidebar compact floating side image solid color боковая панель сайдбар однотонный картинка компактная расположение',
      },
      { id: 'layout', icon: 'boxes', keywords: 'catalog cards density cursor focus community popular visibility каталог карточки курсор фокус сообщество популярное' },
      { id: 'typography', icon: 'sliders', keywords: 'font typography size Monocraft шрифт масштаб размер типографика' },
      {
        id: 'effects',
        icon: 'sun',
        keywords:
          'particles snow sakura autumn embers sparks fire wind motion эффекты снег сакура листья искры огонь ветер анимация движение',
      },
      { id: 'window', icon: 'monitor', keywords: 'titlebar branding controls F11 fullscreen maximize окно заголовок кнопки' },
      { id: 'quality', icon: 'sliders', keywords: 'quality performance low balanced high качество производительность нагрузка' },
    ],
  },
  {
    id: 'game',
    icon: 'boxes',
    sections: [
      { id: 'minecraft', icon: 'boxes', keywords: 'java memory ram arguments resolution pellix игра память аргументы разрешение пелликс' },
      { id: 'downloads', icon: 'download', keywords: 'concurrency update загрузки параллельные обновления' },
      { id: 'storage', icon: 'library', keywords: 'directory migration cache папка диск хранилище перенос кэш' },
      {
        id: 'advanced',
        icon: 'gear',
        keywords: 'advanced backups restore retention reset export import дополнительные резервные логи восстановление сброс экспорт импорт',
      },
    ],
  },
  {
    id: 'launcher',
    icon: 'gear',
    sections: [
      { id: 'accountSettings', icon: 'user', keywords: 'accounts local профиль аккаунт вход ник' },
      { id: 'discord', icon: 'activity', keywords: 'rich presence privacy status activity приватность статус активность' },
      { id: 'language', icon: 'sliders', keywords: 'locale язык локализация' },
      { id: 'about', icon: 'info', keywords: 'version версия информация pellix пелликс' },
    ],
  },
];

const kGroupLabel = { visual: 'groupVisual', game: 'groupGame', launcher: 'groupLauncher' } as const;

export interface Section {
  id: SectionId;
  group: GroupId;
  icon: SectionIcon;
  label: string;
  description: string;
  groupLabel: string;
  keywords: string;
}

export function groupLabel(group: GroupId, language: Language): string {
  return settingsWindowTexts[language][kGroupLabel[group]];
}

// Every section with its texts in the language, flattened in display order.
export function sectionsIn(language: Language): Section[] {
  const texts = settingsWindowTexts[language];
  return kGroups.flatMap((group) =>
    group.sections.map((section) => ({
      id: section.id,
      group: group.id,
      icon: section.icon,
      label: texts[section.id],
      description: texts[`${section.id}Desc`],
      groupLabel: groupLabel(group.id, language),
      keywords: section.keywords,
    })),
  );
}

// A plain substring match of the trimmed, lower-cased query over label, description, group label
// and keywords; an empty query matches nothing (the tree is shown instead).
export function searchSections(sections: readonly Section[], query: string): Section[] {
  const wanted = query.trim().toLowerCase();
  if (!wanted) return [];
  return sections.filter((s) => `${s.label} ${s.description} ${s.groupLabel} ${s.keywords}`.toLowerCase().includes(wanted));
}

export function groupOf(section: SectionId): GroupId {
  return kGroups.find((group) => group.sections.some((s) => s.id === section))!.id;
}

// The tree opens the current section's group and never closes a group by itself.
export function expandFor(expanded: ReadonlySet<GroupId>, section: SectionId): ReadonlySet<GroupId> {
  const group = groupOf(section);
  return expanded.has(group) ? expanded : new Set([...expanded, group]);
}
