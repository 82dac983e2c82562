// The Discord panel's texts.
import { defineTexts } from './define';

export const presenceTexts = defineTexts(
  {
    status_connected: 'Connected',
    status_unavailable: 'Discord not running or unavailable',
    status_disabled: 'Disabled',
    status_preview: 'Available in the Pellix desktop app',
    discordEnabledTitle: 'Discord Rich Presence',
    discordEnabledText: 'Share Pellix activity with the local Discord client. Turning this off clears your status immediately.',
    discordInstanceNamesTitle: 'Show instance name',
    discordInstanceNamesText: 'Allow the pack name while launching and playing. Account credentials are never shared.',
    discordProjectNamesTitle: 'Show project names',
    discordProjectNamesText: 'Allow the name of the project you are viewing or installing.',
    discordDownloadsTitle: 'Show installations and downloads',
    discordDownloadsText: 'Allow operation progress and file counts. Filenames stay inside Pellix.',
    discordCurrentPageTitle: 'Show current Pellix page',
    discordCurrentPageText: 'Show Home, Discover, Library and Settings when no game is running.',
    closing: 'You can open Discord later: Pellix reconnects automatically. No Discord password or launcher sign-in is needed.',
  },
  {
    status_connected: 'Подключено',
    status_unavailable: 'Discord не запущен или недоступен',
    status_disabled: 'Выключено',
    status_preview: 'Доступно в приложении Pellix',
    discordEnabledTitle: 'Discord Rich Presence',
    discordEnabledText: 'Показывать активность Pellix в локальном Discord. При выключении статус сразу очищается.',
    discordInstanceNamesTitle: 'Показывать название экземпляра',
    discordInstanceNamesText: 'Разрешить название сборки при запуске и игре. Учётные данные никогда не публикуются.',
    discordProjectNamesTitle: 'Показывать названия проектов',
    discordProjectNamesText: 'Разрешить название просматриваемого или устанавливаемого проекта.',
    discordDownloadsTitle: 'Показывать установки и загрузки',
    discordDownloadsText: 'Разрешить состояние операции, процент и количество файлов. Имена файлов остаются в Pellix.',
    discordCurrentPageTitle: 'Показывать раздел Pellix',
    discordCurrentPageText: 'Показывать главную, каталог, библиотеку и настройки, когда игра не запущена.',
    closing: 'Discord можно открыть позже: Pellix подключится автоматически. Пароль или вход в Discord через лаунчер не нужны.',
  },
);
