// The operations the launcher is running: the modpack strip the frame shows above its pages, and
// the list of active (and, on the Downloads page, recently finished) operations.
import { useLiveTasks } from '../../bridge/BackendProvider';
import { isFinished, type ActivityTask } from '../../bridge/tasks';
import { TaskCard } from '../../tasks/TaskCard';
import { activityTexts } from '../../texts/activity';
import { taskTexts } from '../../texts/tasks';
import { useTexts } from '../../texts/language';
import { ViewIcon } from '../../ui/icons';
import './activity.css';

const kRecentShown = 10;

// The ten finished tasks started last, newest first. The store keeps tasks in the order they
// reached it, which after a reload is the snapshot's order, so the start time decides; among equal
// times the one that came later wins.
export function recentFinished(tasks: readonly ActivityTask[]): ActivityTask[] {
  return tasks
    .filter(isFinished)
    .map((task, index) => ({ task, index }))
    .sort((a, b) => b.task.startedAt - a.task.startedAt || b.index - a.index)
    .slice(0, kRecentShown)
    .map(({ task }) => task);
}

export function InstallStrip() {
  const texts = useTexts(activityTexts);
  const tasks = useLiveTasks().filter((task) => task.kind === 'install' && task.projectId && !isFinished(task));
  if (tasks.length === 0) return null;
  return (
    <section class="pack-downloads" aria-label={texts.currentInstall}>
      {tasks.map((task) => (
        <TaskCard key={task.id} task={task} />
      ))}
    </section>
  );
}

export function OperationsList({ showRecent }: { showRecent: boolean }) {
  const texts = useTexts(activityTexts);
  const cardTexts = useTexts(taskTexts);
  const tasks = useLiveTasks();
  const active = tasks.filter((task) => !isFinished(task));
  const recent = showRecent ? recentFinished(tasks) : [];
  return (
    <section class="activity-downloads" aria-label={cardTexts.activity}>
      <h2 class="activity-heading">{texts.activeOperations}</h2>
      {active.length === 0 ? (
        <div class="activity-empty">
          <ViewIcon name="download" size={22} />
          <strong>{cardTexts.empty}</strong>
        </div>
      ) : (
        <div class="activity-active">
          {active.map((task) => (
            <TaskCard key={task.id} task={task} />
          ))}
        </div>
      )}
      {recent.length > 0 && (
        <details class="activity-recent" open>
          <summary>{cardTexts.recent}</summary>
          <div class="activity-recent-list">
            {recent.map((task) => (
              <TaskCard key={task.id} task={task} />
            ))}
          </div>
        </details>
      )}
    </section>
  );
}

// `failure` is the error the frame holds (its error toast), shown under the page outside the
// desktop window, where a refused installation is the only thing Downloads can tell about.
export function DownloadsPage({ desktop, failure = null }: { desktop: boolean; failure?: string | null }) {
  const texts = useTexts(activityTexts);
  if (!desktop)
    return (
      <section class="page page-downloads downloads-page" data-page="downloads">
        <h2>{texts.allCaughtUp}</h2>
        <p>{texts.allCaughtUpSub}</p>
        <div class="downloads-empty-surface">
          <ViewIcon name="download" size={34} />
        </div>
        {failure !== null && (
          <p class="inline-error-line" role="alert">
            <strong>{texts.installError}</strong> {failure}
          </p>
        )}
      </section>
    );
  return (
    <section class="page page-downloads" data-page="downloads">
      <OperationsList showRecent />
    </section>
  );
}
