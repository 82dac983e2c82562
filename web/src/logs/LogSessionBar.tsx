// The log viewer's session choice: the heading with the session's state, the list of sessions, and
// for a crashed one the jump to its first error and the crash report.
import { useBackend } from '../bridge/BackendProvider';
import { openGameLog } from '../bridge/commands/views';
import type { LogSession } from '../bridge/gameLogStore';
import type { LogTexts } from '../texts/logs';
import { GlassSelect } from '../ui/GlassSelect';
import { ViewIcon } from '../ui/icons';

function sessionLabel(session: LogSession, locale: string): string {
  const started = new Intl.DateTimeFormat(locale, { month: 'short', day: 'numeric', hour: '2-digit', minute: '2-digit' }).format(
    new Date(session.startedAt * 1000),
  );
  return `${session.title} · Minecraft ${session.minecraft} · ${started}`;
}

export function LogSessionBar(props: {
  texts: LogTexts;
  locale: string;
  sessions: readonly LogSession[];
  session: LogSession | null;
  onChoose: (id: string) => void;
  onJump: () => void;
}) {
  const { texts, sessions, session } = props;
  const { run } = useBackend();
  const status = session?.status === 'playing' ? texts.playing : session?.status === 'crashed' ? texts.crashed : texts.finished;
  return (
    <>
      <div class="log-head">
        <h2>{texts.heading}</h2>
        {session && (
          <span class={`log-status ${session.status}`} role="status">
            {status}
          </span>
        )}
      </div>
      {sessions.length === 0 ? (
        <p class="log-note">{texts.noSessions}</p>
      ) : (
        <GlassSelect
          className="log-session"
          ariaLabel={texts.session}
          value={session?.id ?? ''}
          onChange={(e) => props.onChoose((e.currentTarget as HTMLSelectElement).value)}
        >
          {sessions.map((s) => (
            <option key={s.id} value={s.id}>
              {sessionLabel(s, props.locale)}
            </option>
          ))}
        </GlassSelect>
      )}
      {session?.status === 'crashed' && (
        <div class="log-crash" role="alert">
          <ViewIcon name="alert" />
          <strong>{texts.crashTitle}</strong>
          <button type="button" class="quiet-button log-jump" onClick={props.onJump}>
            {texts.jump}
          </button>
          {session.crashReport && (
            <button
              type="button"
              class="quiet-button"
              onClick={() => openGameLog(run, { id: session.instanceId, session: session.crashReport, crash: true }).catch(() => {})}
            >
              {texts.openCrash}
            </button>
          )}
        </div>
      )}
    </>
  );
}
