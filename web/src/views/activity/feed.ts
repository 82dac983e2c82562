// The activity feed as the Activity page shows it: the snapshot's entries newest first, known kinds
// only, repeated failures merged into one entry with a count, a category filter, and groups by the
// local calendar day.
import type { Language } from '../../texts/texts';

export interface ActivityEntry {
  id: string;
  timestamp: number;
  instance?: string | null;
  kind: string;
  message?: string | null;
}

export interface FeedEntry extends ActivityEntry {
  count: number;
}

export type FeedFilter = 'all' | 'game' | 'installs' | 'content' | 'errors';
export const kFeedFilters: readonly FeedFilter[] = ['all', 'game', 'installs', 'content', 'errors'];

export type FeedIcon = 'alert' | 'play' | 'square' | 'user' | 'trash' | 'update' | 'wrench' | 'coffee' | 'download';

export const kKindLabels: Readonly<Record<string, { en: string; ru: string }>> = {
  instance_installed: { en: 'Instance installed', ru: 'Экземпляр установлен' },
  instance_created: { en: 'Instance created', ru: 'Экземпляр создан' },
  instance_removed: { en: 'Instance removed', ru: 'Экземпляр удалён' },
  game_launched: { en: 'Game launched', ru: 'Игра запущена' },
  game_exited: { en: 'Game exited', ru: 'Игра завершена' },
  game_crashed: { en: 'Minecraft crashed', ru: 'Minecraft завершился с ошибкой' },
  crashed: { en: 'Minecraft crashed', ru: 'Minecraft завершился с ошибкой' },
  account_added: { en: 'Account added', ru: 'Аккаунт добавлен' },
  account_removed: { en: 'Account removed', ru: 'Аккаунт удалён' },
  java_installed: { en: 'Java installed', ru: 'Java установлена' },
  content_install: { en: 'Content installed', ru: 'Контент установлен' },
  content_update: { en: 'Content updated', ru: 'Контент обновлён' },
  content_updated: { en: 'Content updated', ru: 'Контент обновлён' },
  content_remove: { en: 'Content removed', ru: 'Контент удалён' },
  content_disable: { en: 'Content disabled', ru: 'Контент выключен' },
  content_enable: { en: 'Content enabled', ru: 'Контент включён' },
  content_rollback: { en: 'Content restored', ru: 'Контент восстановлен' },
  content_import: { en: 'Content imported', ru: 'Контент импортирован' },
  content_bulk_install: { en: 'Content installed', ru: 'Контент установлен' },
  repair_completed: { en: 'Repair completed', ru: 'Восстановление завершено' },
  install_cancelled: { en: 'Installation cancelled', ru: 'Установка отменена' },
  operation_failed: { en: 'Operation failed', ru: 'Операция завершилась с ошибкой' },
  download_completed: { en: 'Download completed', ru: 'Загрузка завершена' },
  content_pack_update: { en: 'Pack updated', ru: 'Сборка обновлена' },
};

// The Russian of the messages the backend writes in English with a fixed wording, by kind: a pattern
// of the English text and the Russian built from its inserted parts. A message no pattern knows is
// shown as stored (names of instances, accounts and mods need no translation).
type MessagePattern = { match: RegExp; russian: (parts: string[]) => string };

// The content history's message: the action's word, up to five names and " and N more" for the rest.
function contentPattern(english: string, russian: string): MessagePattern {
  return {
    match: new RegExp(`^${english}(?: (.+?))?(?: and (\\d+) more)?$`, 's'),
    russian: ([names, more]) => {
      if (!names) return russian;
      return `${russian}: ${names}` + (more ? ` и ещё ${more}` : '');
    },
  };
}

const kRussianMessages: Readonly<Record<string, MessagePattern>> = {
  account_added: { match: /^Added account (.+)$/s, russian: ([name]) => `Добавлен аккаунт ${name}` },
  account_removed: { match: /^Removed account (.+)$/s, russian: ([name]) => `Удалён аккаунт ${name}` },
  java_installed: { match: /^Java (\d+)$/, russian: ([major]) => `Java ${major}` },
  content_install: contentPattern('Installed', 'Установлено'),
  content_update: contentPattern('Updated', 'Обновлено'),
  content_enable: contentPattern('Enabled', 'Включено'),
  content_disable: contentPattern('Disabled', 'Выключено'),
  content_remove: contentPattern('Removed', 'Удалено'),
  content_rollback: contentPattern('Rolled back', 'Восстановлено'),
  content_pack_update: contentPattern('Updated the pack', 'Сборка обновлена'),
};

// The entry's message in the interface language.
export function feedMessage(entry: Pick<ActivityEntry, 'kind' | 'message'>, language: Language): string {
  const message = entry.message ?? '';
  const pattern = language === 'ru' ? kRussianMessages[entry.kind] : undefined;
  const parts = pattern?.match.exec(message);
  return pattern && parts ? pattern.russian(parts.slice(1)) : message;
}

const kMergeWindow = 300;

const isFailure = (kind: string) => kind.includes('failed') || kind.includes('crashed');

export function categoryOf(kind: string): FeedFilter {
  if (isFailure(kind)) return 'errors';
  if (kind.startsWith('game_')) return 'game';
  if (kind.startsWith('content_')) return 'content';
  if (['install', 'repair', 'download', 'java'].some((word) => kind.includes(word))) return 'installs';
  return 'all';
}

export function iconOf(kind: string): FeedIcon {
  if (kind.includes('crash') || kind.includes('failed')) return 'alert';
  if (kind === 'game_launched') return 'play';
  if (kind === 'game_exited') return 'square';
  if (kind.startsWith('account')) return 'user';
  if (kind.includes('remove')) return 'trash';
  if (kind.includes('update')) return 'update';
  if (kind.includes('repair')) return 'wrench';
  if (kind.includes('java')) return 'coffee';
  return 'download';
}

// Newest first, known kinds only; a failure of the same kind, message and instance as a kept one
// less than five minutes older than it is folded into that entry's count.
export function mergeFeed(entries: readonly ActivityEntry[]): FeedEntry[] {
  const sorted = entries
    .filter((entry) => entry.kind !== 'ready' && Object.hasOwn(kKindLabels, entry.kind))
    .sort((a, b) => b.timestamp - a.timestamp);
  const kept: FeedEntry[] = [];
  for (const entry of sorted) {
    if (isFailure(entry.kind)) {
      const into = kept.find(
        (k) =>
          k.kind === entry.kind &&
          (k.message ?? '') === (entry.message ?? '') &&
          (k.instance ?? '') === (entry.instance ?? '') &&
          k.timestamp - entry.timestamp < kMergeWindow,
      );
      if (into) {
        into.count++;
        continue;
      }
    }
    kept.push({ ...entry, count: 1 });
  }
  return kept;
}

export function filterFeed(entries: readonly FeedEntry[], filter: FeedFilter): FeedEntry[] {
  return filter === 'all' ? [...entries] : entries.filter((entry) => categoryOf(entry.kind) === filter);
}

export interface FeedGroup {
  key: string;
  heading: string;
  entries: FeedEntry[];
}

function dayKey(date: Date): string {
  return `${date.getFullYear()}-${date.getMonth() + 1}-${date.getDate()}`;
}

// The heading of a local calendar day: "Today", "Yesterday" (the calendar day before today, which
// is not always 24 hours back when the clocks change), else the day and the month's name.
export function dayHeading(when: Date, now: Date, language: Language, texts: { today: string; yesterday: string }): string {
  const key = dayKey(when);
  if (key === dayKey(now)) return texts.today;
  const yesterday = new Date(now.getFullYear(), now.getMonth(), now.getDate() - 1, 12);
  if (key === dayKey(yesterday)) return texts.yesterday;
  const options: Intl.DateTimeFormatOptions = { day: 'numeric', month: 'long' };
  if (when.getFullYear() !== now.getFullYear()) options.year = 'numeric';
  return new Intl.DateTimeFormat(language === 'ru' ? 'ru-RU' : 'en-GB', options).format(when);
}

export function groupFeed(
  entries: readonly FeedEntry[],
  now: Date,
  language: Language,
  texts: { today: string; yesterday: string },
): FeedGroup[] {
  const groups: FeedGroup[] = [];
  const byKey = new Map<string, FeedGroup>();
  for (const entry of entries) {
    const when = new Date(entry.timestamp * 1000);
    const key = dayKey(when);
    let group = byKey.get(key);
    if (!group) {
      group = { key, heading: dayHeading(when, now, language, texts), entries: [] };
      byKey.set(key, group);
      groups.push(group);
    }
    group.entries.push(entry);
  }
  return groups;
}

export function timeOfDay(timestamp: number): string {
  const when = new Date(timestamp * 1000);
  return `${String(when.getHours()).padStart(2, '0')}:${String(when.getMinutes()).padStart(2, '0')}`;
}
