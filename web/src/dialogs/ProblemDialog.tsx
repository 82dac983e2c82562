// The bridge's current error as a dialog: the family's texts, what is in use, the support details
// and the actions that can help (Retry, Wait or Force stop for a game that does not close).
import { useState } from 'preact/hooks';

import { useBackend, useLiveTasks } from '../bridge/BackendProvider';
import type { InterfaceError } from '../bridge/backend';
import { describeError, errorDetailsText } from '../errors/describe';
import { ErrorDetails } from '../errors/ErrorBlocks';
import { Icon, type IconName } from '../ui/icons';
import { TaskCard } from '../tasks/TaskCard';
import { dialogTexts } from '../texts/dialogs';
import { useLanguage, useTexts } from '../texts/language';
import { problemFacts } from './problem';
import { RuntimeDialog } from './RuntimeDialog';
import { stopInstance } from '../bridge/commands/instances';

// Shows the current error; a new error (other support details) gets a fresh dialog.
export function ProblemDialogHost() {
  const { error } = useBackend();
  if (!error) return null;
  return <ProblemDialog key={errorDetailsText(error)} error={error} />;
}

function ProblemDialog({ error }: { error: InterfaceError }) {
  const texts = useTexts(dialogTexts);
  const language = useLanguage();
  const { snapshot, run, clearError, retryError } = useBackend();
  const tasks = useLiveTasks();
  const described = describeError(error, language);
  const facts = problemFacts(described.detail, described.family, snapshot?.instances ?? [], tasks);
  const [busy, setBusy] = useState(false);
  const [confirming, setConfirming] = useState(false);
  const instanceId = described.detail.instance_id;

  const icon: IconName = described.family === 'network' ? 'network' : described.family === 'auth' ? 'user' : 'warning';
  const hint = facts.stopCase
    ? texts.stopHint
    : described.detail.code === 'tasks_running' && facts.operations.length === 0
      ? texts.tasksGoneHint
      : described.hint;
  const stop = async (force: boolean) => {
    setBusy(true);
    try {
      await stopInstance(run, { id: instanceId, force }, { reportError: false });
    } catch {
      // A later failure reaches the player through the bridge as the next error.
    }
    clearError();
  };
  const version = facts.instance?.minecraft
    ? ` · Minecraft ${facts.instance.minecraft}${facts.instance.loader && facts.instance.loader !== 'vanilla' ? ' · ' + facts.instance.loader : ''}`
    : '';

  return (
    <>
      <RuntimeDialog
        title={facts.stopCase ? texts.stillRunning : described.title}
        closeLabel={texts.close}
        onClose={clearError}
        class="problem-dialog"
        actions={
          <>
            {facts.retry && (
              <button
                type="button"
                class="primary-button"
                disabled={busy}
                onClick={() => {
                  setBusy(true);
                  retryError().catch(() => {});
                }}
              >
                <Icon name="retry" />
                {texts.retry}
              </button>
            )}
            {facts.stopCase && instanceId && (
              <>
                <button type="button" class="primary-button" disabled={busy} onClick={() => stop(false)}>
                  {texts.wait}
                </button>
                <button type="button" class="quiet-button danger" disabled={busy} onClick={() => setConfirming(true)}>
                  {texts.forceStop}
                </button>
              </>
            )}
            <button type="button" class="quiet-button" onClick={clearError}>
              {texts.close}
            </button>
          </>
        }
      >
        <div class="error-description">
          <span class="error-icon">
            <Icon name={icon} size={22} />
          </span>
          <div class="error-text">
            {facts.subject && (
              <p class="error-subject">
                <span class="error-section-label">{texts.subject}</span> <strong>{facts.subject}</strong>
                {version}
              </p>
            )}
            <span class="error-section-label">{texts.why}</span>
            <p class="error-message">{facts.stopCase ? texts.stopMessage : described.message}</p>
            <span class="error-section-label">{texts.fix}</span>
            <p class="error-hint">{hint}</p>
          </div>
        </div>
        {facts.operations.length > 0 && (
          <section class="error-active-operations" aria-label={texts.inUse}>
            <h4>{texts.activeOperations}</h4>
            {facts.operations.map((task) => (
              <TaskCard key={task.id} task={task} />
            ))}
          </section>
        )}
        {facts.games.length > 0 && (
          <div class="error-running-games">
            <h4>{texts.currentlyRunning}</h4>
            <ul>
              {facts.games.map((game) => (
                <li key={game.id}>
                  <strong>{game.name}</strong>
                  {game.minecraft ? ` · Minecraft ${game.minecraft}` : ''}
                </li>
              ))}
            </ul>
          </div>
        )}
        <ErrorDetails error={error} />
      </RuntimeDialog>
      {confirming && (
        <RuntimeDialog
          title={texts.confirmTitle}
          closeLabel={texts.cancel}
          onClose={() => setConfirming(false)}
          actions={
            <button type="button" class="primary-button danger" disabled={busy} onClick={() => stop(true)}>
              {texts.stop}
            </button>
          }
        >
          <p>{texts.confirmText}</p>
        </RuntimeDialog>
      )}
    </>
  );
}
