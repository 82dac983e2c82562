// Home's texts: the greeting, the banner's invitations and the Continue row.
import { defineTexts } from './define';

export const homeTexts = defineTexts(
  {
    morning: 'Good morning',
    day: 'Good afternoon',
    evening: 'Good evening',
    night: 'Good night',
    explore: 'Explore modpacks',
    continue: 'Continue playing',
    nothing: 'Nothing to continue yet',
    nothingSub: 'Install a modpack to give it a home in your library.',
    lastServer: 'Last server',
    openInLibrary: 'Open in library',
    server: 'Server',
    stoppingButton: 'Stopping…',
    driveUnavailable: 'Drive unavailable',
    preparing: 'Preparing…',
    running: 'Running',
    repairNeeded: 'Repair needed',
    play: 'Play',
    stop: 'Stop',
  },
  {
    morning: 'Доброе утро',
    day: 'Добрый день',
    evening: 'Добрый вечер',
    night: 'Доброй ночи',
    explore: 'Найти сборки',
    continue: 'Продолжить игру',
    nothing: 'Пока нечего продолжать',
    nothingSub: 'Установите сборку, чтобы ей нашлось место в вашей библиотеке.',
    lastServer: 'Последний сервер',
    openInLibrary: 'Открыть в библиотеке',
    server: 'Сервер',
    stoppingButton: 'Завершение…',
    driveUnavailable: 'Диск недоступен',
    preparing: 'Подготовка…',
    running: 'Игра запущена',
    repairNeeded: 'Требуется восстановление',
    play: 'Играть',
    stop: 'Остановить',
  },
);

// The banner's invitations, one drawn at random when Home is entered.
export const heroTexts: Readonly<Record<'en' | 'ru', readonly (readonly [string, string])[]>> = {
  en: [
    ['Find your next story.', 'Explore modpacks, mods and new ways to play.'],
    ['A new world starts here.', 'Choose community projects and play your way.'],
    ['Make Minecraft your own.', 'Mods, modpacks and versions, all in one place.'],
    ['Try something new.', 'Find a modpack you will want to return to.'],
    ['Your next world is close.', 'Explore community projects and start playing.'],
    ['Play by your own rules.', 'Set up your instances and launch Minecraft with less fuss.'],
  ],
  ru: [
    ['Найди свою следующую историю.', 'Исследуй сборки, моды и новые способы играть.'],
    ['Новый мир начинается здесь.', 'Выбирай проекты сообщества и играй так, как нравится тебе.'],
    ['Собери Minecraft под себя.', 'Моды, сборки и версии — всё в одном месте.'],
    ['Время открыть что-то новое.', 'Найди сборку, к которой захочется возвращаться.'],
    ['Твой следующий мир уже рядом.', 'Открой проекты сообщества и начни играть.'],
    ['Играй по своим правилам.', 'Настраивай экземпляры и запускай Minecraft без лишнего.'],
  ],
};
