// The problem dialog's and the force-stop confirmation's texts.
import { defineTexts } from './define';

export const dialogTexts = defineTexts(
  {
    close: 'Close',
    stillRunning: 'Minecraft is still running',
    subject: 'Affected instance or action',
    why: 'Why it happened',
    fix: 'How to fix it',
    stopMessage: 'Minecraft has not closed and is still using instance files.',
    stopHint: 'Save your world and close the game normally. Force stop can lose unsaved progress.',
    tasksGoneHint:
      'Wait a few seconds and check Downloads: the operation may have already finished. Try closing Pellix again. If the message remains, copy the support details.',
    inUse: 'What is currently in use',
    activeOperations: 'Active operations',
    currentlyRunning: 'Currently running',
    retry: 'Retry',
    wait: 'Wait',
    forceStop: 'Force stop',
    confirmTitle: 'Force stop Minecraft?',
    cancel: 'Cancel',
    confirmText: 'Unsaved world changes may be lost.',
    stop: 'Stop',
    howToFix: 'How to fix it',
  },
  {
    close: 'Закрыть',
    stillRunning: 'Minecraft ещё работает',
    subject: 'Сборка или действие',
    why: 'Почему возникла ошибка',
    fix: 'Как исправить',
    stopMessage: 'Minecraft не завершился. Игра всё ещё работает с файлами экземпляра.',
    stopHint: 'Сохраните мир и закройте игру обычным способом. Принудительная остановка может потерять несохранённый прогресс.',
    tasksGoneHint:
      'Подождите несколько секунд и проверьте раздел «Загрузки»: операция могла уже завершиться. Затем попробуйте закрыть Pellix ещё раз. Если сообщение остаётся, скопируйте сведения для поддержки.',
    inUse: 'Что сейчас используется',
    activeOperations: 'Активные операции',
    currentlyRunning: 'Сейчас запущено',
    retry: 'Повторить',
    wait: 'Подождать',
    forceStop: 'Принудительная остановка',
    confirmTitle: 'Остановить Minecraft принудительно?',
    cancel: 'Отмена',
    confirmText: 'Несохранённые изменения мира могут быть потеряны.',
    stop: 'Остановить',
    howToFix: 'Как исправить',
  },
);
