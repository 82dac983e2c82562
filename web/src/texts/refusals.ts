// The backend's fixed wordings for refusing an instance or settings save, in English as the backend
// writes them and in Russian. A refusal with one of these messages says why in the player's
// language; any other message is left to the family texts (and kept in the support details).
import type { Language } from './texts';

const kRefusals: readonly (readonly [english: string, russian: string])[] = [
  ['This instance is already preparing or running', 'Экземпляр уже готовится к запуску или запущен'],
  ['Storage maintenance is in progress', 'Идёт обслуживание хранилища'],
  ['Instance name required', 'Укажите название экземпляра'],
  ['Unknown memory mode', 'Неизвестный режим памяти'],
  [
    'RAM allocation must be positive, ordered and fit within physical memory',
    'Память должна быть больше нуля, минимум — меньше максимума, а максимум — в пределах физической памяти',
  ],
  ['Resolution is too small', 'Слишком маленькое разрешение'],
  ['Invalid memory, resolution or concurrency', 'Недопустимые значения памяти, разрешения или числа одновременных загрузок'],
  ['Use the storage migration dialog to change instance folders', 'Чтобы сменить папку экземпляров, воспользуйтесь переносом хранилища'],
  ['Invalid retention settings', 'Недопустимые сроки хранения'],
  ['Default account no longer exists', 'Аккаунта по умолчанию больше нет'],
  ['Could not verify launch arguments', 'Не удалось проверить аргументы запуска'],
  ['Too many launch arguments or an invalid argument', 'Слишком много аргументов запуска или недопустимый аргумент'],
  [
    'The Minecraft entry point and classpath are managed by Pellix, not custom JVM options',
    'Точку входа и classpath Minecraft задаёт Pellix, а не пользовательские параметры JVM',
  ],
  [
    'Custom JVM options cannot contain a main class, JAR or source filename',
    'Пользовательские параметры JVM не могут содержать главный класс, JAR или файл исходного кода',
  ],
  [
    'Custom JVM argument files are not supported; enter the JVM options directly',
    'Файлы аргументов JVM не поддерживаются; введите параметры JVM напрямую',
  ],
  ['A custom JVM option is missing its value', 'У пользовательского параметра JVM нет значения'],
  ['A custom JVM option has an invalid value', 'У пользовательского параметра JVM недопустимое значение'],
  ['Identity arguments are managed by the selected account', 'Аргументы с данными игрока задаёт выбранный аккаунт'],
  ['JVM code-loading arguments were not approved', 'Аргументы JVM, загружающие код, не были подтверждены'],
  ['Choose an absolute path to a Java executable', 'Укажите абсолютный путь к исполняемому файлу Java'],
  [
    'Choose a local Java .exe, not a network, device or shell-script path',
    'Выберите локальный файл Java .exe, а не сетевой путь, устройство или скрипт оболочки',
  ],
  ['Java executable is not a regular file', 'Исполняемый файл Java не является обычным файлом'],
  ['Custom Java execution was not approved', 'Запуск выбранной Java не был подтверждён'],
  ['Could not verify custom Java', 'Не удалось проверить выбранную Java'],
];

const kByEnglish = new Map(kRefusals.map(([english, russian]) => [english, { en: english, ru: russian }]));

export const refusalWordings: readonly string[] = kRefusals.map(([english]) => english);

// The reason a refusal gives in the language, or undefined when its message is not a fixed wording.
export function refusalReason(message: unknown, language: Language): string | undefined {
  return typeof message === 'string' ? kByEnglish.get(message)?.[language] : undefined;
}
