// The newest game session of the Library's instances: its state and the last lines the game wrote.
import { gameLogStore, type GameLogStore } from '../../bridge/gameLogStore';
import type { LibraryTexts } from '../../texts/library';
import { useStore } from '../../ui/store';

const kShownLines = 200;

export function GameOutput({ instanceIds, texts, store = gameLogStore }: { instanceIds: readonly string[]; texts: LibraryTexts; store?: GameLogStore }) {
  useStore(store);
  // Sessions are listed newest first.
  const session = store.sessions.find((s) => instanceIds.includes(s.instanceId));
  if (!session) return null;
  const lines = (store.lines.get(session.id) ?? []).slice(-kShownLines);
  const state = session.status === 'playing' ? texts.gamePlaying : session.status === 'crashed' ? texts.gameCrashed : texts.gameFinished;
  return (
    <section class="game-output surface-card" aria-label={texts.gameOutput} data-session-status={session.status}>
      <header class="game-output-head">
        <strong>{texts.gameOutput}</strong>
        <span>{session.title}</span>
        <span class={`game-output-state ${session.status}`} role="status">
          {state}
        </span>
      </header>
      {lines.length === 0 ? (
        <p class="settings-note">{texts.noOutput}</p>
      ) : (
        <pre class="game-output-lines">
          {lines.map((line) => (
            <span key={line.id} class={`game-output-line level-${line.level.toLowerCase()}`}>
              {line.raw}
              {'\n'}
            </span>
          ))}
        </pre>
      )}
    </section>
  );
}
