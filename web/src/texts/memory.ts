// The memory control's texts.
import { defineTexts } from './define';

export const memoryTexts = defineTexts(
  {
    heading: 'Maximum memory',
    mode: 'Memory mode',
    auto: 'Automatic',
    manual: 'Manual',
    allocated: 'Allocated',
    system: 'System memory',
    recommended: 'Recommended',
    gc: 'Larger heaps can increase garbage collection pauses.',
    unknown: 'Physical RAM could not be detected. Refresh before selecting a manual allocation.',
    aboveCap: 'The saved allocation exceeds this system\u2019s memory. It will be reduced at launch.',
    nearlyAll: 'You are allocating almost all system memory. This can slow down your system and Minecraft.',
    heap: 'Pellix manages memory: custom heap arguments will be ignored.',
    unit: 'GB',
  },
  {
    heading: 'Максимальная оперативная память',
    mode: 'Режим памяти',
    auto: 'Автоматически',
    manual: 'Вручную',
    allocated: 'Выделено',
    system: 'Оперативная память системы',
    recommended: 'Рекомендуется',
    gc: 'Большой объём памяти может увеличить паузы сборщика мусора.',
    unknown: 'Не удалось определить физическую RAM. Повторите проверку перед ручной настройкой.',
    aboveCap: 'Сохранённое значение превышает память этой системы. Для запуска оно будет уменьшено.',
    nearlyAll: 'Вы выделяете почти всю оперативную память системы. Это может замедлить систему и Minecraft.',
    heap: 'Pellix управляет памятью: пользовательские параметры heap будут проигнорированы.',
    unit: 'ГБ',
  },
);
