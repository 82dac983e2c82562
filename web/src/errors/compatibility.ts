// Sentences for content that does not fit an instance: from the backend's compatibility context,
// and from the mod loader's own report of mods that do not load together.
import type { Language } from '../texts/texts';

export interface Explanation {
  title: string;
  message: string;
  hint: string;
}

const kLoaderNames: [RegExp, string][] = [
  [/\bfabricloader\b/gi, 'Fabric Loader'],
  [/\bquilt_loader\b/gi, 'Quilt Loader'],
  [/\bfabric\b/gi, 'Fabric'],
  [/\bquilt\b/gi, 'Quilt'],
  [/\bneoforge\b/gi, 'NeoForge'],
  [/\bforge\b/gi, 'Forge'],
  [/\bvanilla\b/gi, 'Vanilla'],
];

export function prettyLoaderNames(text: string): string {
  return kLoaderNames.reduce((out, [pattern, name]) => out.replace(pattern, name), text);
}

const text = (value: unknown) => (typeof value === 'string' ? value : '');

const kTitle = { en: 'Could not add mod', ru: 'Не удалось добавить мод' };

// Nothing for a context that is not an object or names an unknown reason.
export function describeCompatibility(context: unknown, language: Language): Explanation | undefined {
  const russian = language === 'ru';
  if (context === null || typeof context !== 'object' || Array.isArray(context)) return undefined;
  const c = context as Record<string, unknown>;
  const name = text(c.name) || (russian ? 'Выбранный мод' : 'Selected mod');
  const required = prettyLoaderNames(text(c.required));
  const actual = prettyLoaderNames(text(c.actual));
  const dependency = prettyLoaderNames(text(c.dependency));
  const other = text(c.other) || dependency;
  const stable = required === 'stable';
  const said = (message: string, hint: string): Explanation => ({ title: russian ? kTitle.ru : kTitle.en, message, hint });
  switch (text(c.reason)) {
    case 'no_release':
      return russian
        ? said(
            `Для «${name}» нет ${stable ? 'стабильного ' : ''}релиза под ${actual}.`,
            'Выберите другой мод или поддерживаемую версию экземпляра.' +
              (stable ? ' Если автор выпустил совместимую beta/alpha-версию, включите их показ.' : ''),
          )
        : said(
            `${name} has no ${stable ? 'stable ' : ''}release for ${actual}.`,
            'Choose another mod or a supported instance version.' +
              (stable ? ' Enable beta/alpha releases if the author provides a compatible one.' : ''),
          );
    case 'minecraft': {
      const lowered = required.toLowerCase().startsWith('minecraft ');
      return russian
        ? said(
            `«${name}» требует ${lowered ? 'Minecraft ' + required.slice(10) : 'Minecraft ' + required}. В экземпляре: ${actual}.`,
            'Установите версию мода для этого Minecraft или выберите подходящий экземпляр.',
          )
        : said(
            `${name} requires ${lowered ? required : 'Minecraft ' + required}; this instance uses ${actual}.`,
            'Install a mod release for this Minecraft version or choose a matching instance.',
          );
    }
    case 'loader':
    case 'loader_version':
      return russian
        ? said(
            `«${name}» требует ${required}. В экземпляре: ${actual}.`,
            'Выберите файл для своего загрузчика. Если нужна другая версия загрузчика, обновите её в настройках экземпляра.',
          )
        : said(
            `${name} requires ${required}; this instance uses ${actual}.`,
            'Choose a file for your loader, or update the loader version in instance settings.',
          );
    case 'server_only':
      return russian
        ? said(`«${name}» предназначен только для сервера и не подходит для клиентского экземпляра.`, 'Выберите клиентскую версию мода.')
        : said(`${name} is a server-only mod and cannot run in this client instance.`, 'Choose a client-compatible mod.');
    case 'dependency_missing':
      return russian
        ? said(
            `Для «${name}» нужен ${dependency} ${required}. Этот мод не установлен или выключен.`,
            'Добавьте или включите нужную зависимость. При импорте можно выбрать мод и его зависимости вместе.',
          )
        : said(
            `${name} requires ${dependency} ${required}. The dependency is missing or disabled.`,
            'Add or enable the dependency. You can import the mod and its dependencies together.',
          );
    case 'dependency_version':
      return russian
        ? said(
            `«${name}» требует ${dependency} ${required}, но установлено: «${other}» ${actual}.`,
            'Выберите совместимые версии обоих модов и обновите их вместе.',
          )
        : said(
            `${name} requires ${dependency} ${required}; installed: ${other} ${actual}.`,
            'Choose compatible releases of both mods and update them together.',
          );
    case 'conflict':
    case 'duplicate': {
      const duplicate = c.reason === 'duplicate';
      const tail = (actual ? ' ' + actual : '') + (dependency ? ` (${dependency})` : '') + '.';
      return russian
        ? said(
            `«${name}» ${duplicate ? 'дублирует' : 'конфликтует с'} «${other}»${tail}`,
            'Оставьте один из модов или выберите версии, которые совместимы между собой. Текущие файлы не изменены.',
          )
        : said(
            `${name} ${duplicate ? 'duplicates' : 'conflicts with'} ${other}${tail}`,
            'Keep one mod or choose compatible releases. Existing files were not changed.',
          );
    }
    default:
      return undefined;
  }
}

const kMaxLines = 24;
// Lines come from the game's output and have no bound of their own; the patterns below read at most
// this much of each.
const kMaxLineLength = 4096;
const quoted = String.raw`(?:'([^']*)'|"([^"]*)")`;
const version = String.raw`[A-Za-z0-9._+-]+`;
const dependencyStatement = new RegExp(
  String.raw`\bMod ${quoted}(?: \([^)]*\))?(?: ${version})? requires (.+?) of mod ${quoted}(?: \([^)]*\))?,? (?:but|which) (.*)$`,
  'i',
);
const installedVersion = new RegExp(String.raw`only (?:the wrong versions?:? )?(${version}) (?:is|are) present`, 'i');
const rangeStatement = new RegExp(
  String.raw`\bMod (.+?) requires (.+?) ([A-Za-z0-9._<>~=+-]+);? (?:but )?only (${version}) is present`,
  'i',
);
const conflictStatement = new RegExp(String.raw`\bMod ${quoted}.*?(?:is incompatible with|conflicts with).*?mod ${quoted}`, 'i');

function cleanRequirement(requirement: string, russian: boolean): string {
  let out = requirement.replace(/^version /i, '');
  if (out.toLowerCase() === 'any version') return russian ? 'любая версия' : 'any version';
  if (russian) out = out.replace(/or (?:later|newer)/gi, 'или новее').replace(/or above/gi, 'или выше');
  return out;
}

function statementsOf(line: string, language: Language): string[] {
  const russian = language === 'ru';
  const out: string[] = [];
  const dependency = dependencyStatement.exec(line);
  if (dependency) {
    const name = dependency[1] ?? dependency[2];
    const needed = dependency[4] ?? dependency[5];
    const rest = dependency[6];
    const found = installedVersion.exec(rest);
    if (found || /missing|not installed/i.test(rest)) {
      const described = describeCompatibility(
        {
          reason: found ? 'dependency_version' : 'dependency_missing',
          name,
          dependency: needed,
          required: cleanRequirement(dependency[3], russian),
          other: needed,
          actual: found ? found[1] : '',
        },
        language,
      );
      if (described) out.push(described.message);
    }
  } else {
    const range = rangeStatement.exec(line);
    if (range) {
      const described = describeCompatibility(
        { reason: 'dependency_version', name: range[1], dependency: range[2], required: range[3], actual: range[4], other: range[2] },
        language,
      );
      if (described) out.push(described.message);
    }
  }
  const conflict = conflictStatement.exec(line);
  if (conflict) {
    const described = describeCompatibility(
      { reason: 'conflict', name: conflict[1] ?? conflict[2], other: conflict[3] ?? conflict[4] },
      language,
    );
    if (described) out.push(described.message);
  }
  return out;
}

export function describeLoaderConflict(report: string, language: Language): Explanation {
  const russian = language === 'ru';
  const messages: string[] = [];
  for (const line of report.split(/\r?\n/).slice(0, kMaxLines)) {
    for (const message of statementsOf(line.slice(0, kMaxLineLength), language))
      if (!messages.includes(message)) messages.push(message);
  }
  const found = messages.length > 0;
  return {
    title: russian ? 'Моды не могут загрузиться' : 'Mods could not load',
    message: found
      ? messages.join('\n')
      : russian
        ? 'Загрузчик сообщил о несовместимости модов, но не передал причину в распознаваемом формате.'
        : report,
    hint: russian
      ? found
        ? 'Установите совместимые версии указанных модов и зависимостей или отключите конфликтующий мод.'
        : 'Откройте логи игры, найдите сообщение загрузчика о несовместимости и проверьте указанные там моды. Сведения можно скопировать для поддержки.'
      : 'Install compatible versions of the reported mods and dependencies, or disable the conflicting mod. Check Game Logs if no exact cause is shown.',
  };
}
