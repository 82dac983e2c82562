// One game session's console at a time, from the game-log store: level and text filters, a
// virtual list that renders only the rows in view, following of new output, a redacted copy and
// the crash actions.
import { useMemo, useState } from 'preact/hooks';

import { logTexts } from '../texts/logs';
import { useLocale, useTexts } from '../texts/language';
import { LogActions } from './LogActions';
import { LogBody } from './LogBody';
import { LogFilterBar } from './LogFilterBar';
import { LogSessionBar } from './LogSessionBar';
import { useLogRows } from './useLogRows';
import { useLogSessions, useSessionFile } from './useLogSessions';
import { visibleLines, type LevelFilter } from './virtualRows';
import './logs.css';

export function GameLogViewer({ instanceId }: { instanceId?: string }) {
  const texts = useTexts(logTexts);
  const locale = useLocale();
  const { sessions, session, lines: allLines, choose: chooseSession } = useLogSessions(instanceId);
  const [search, setSearch] = useState('');
  const [level, setLevel] = useState<LevelFilter>('all');
  const shown = useMemo(() => visibleLines(allLines, level, search), [allLines, level, search]);
  const sessionId = session?.id ?? null;
  const reading = useSessionFile(session);
  const rows = useLogRows({ shown, allLines, sessionId, filtered: level !== 'all' || search !== '' });

  const choose = (id: string) => {
    chooseSession(id);
    setSearch('');
    setLevel('all');
  };

  // The jump clears the filters, then puts the first error line at the top.
  const jumpToFirstError = () => {
    const first = allLines.find((line) => line.level === 'ERROR');
    if (!first) return;
    rows.jumpTo(first.id);
    setLevel('all');
    setSearch('');
  };

  return (
    <section class="game-log-viewer" data-session={sessionId ?? ''}>
      <LogSessionBar texts={texts} locale={locale} sessions={sessions} session={session} onChoose={choose} onJump={jumpToFirstError} />
      <LogFilterBar texts={texts} search={search} level={level} onSearch={setSearch} onLevel={setLevel} />
      <p class="log-note">{texts.privacy}</p>
      <LogActions texts={texts} rows={rows} session={session} shown={shown} search={search} level={level} />
      <LogBody texts={texts} rows={rows} shown={shown} search={search} reading={reading} />
      <p class="log-footer">
        {shown.length.toLocaleString(locale)} / {allLines.length.toLocaleString(locale)} {texts.lines}
      </p>
    </section>
  );
}
