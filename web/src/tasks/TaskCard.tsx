// One operation of the live task list: title, kind, stage or status, progress and, while it can
// still be stopped, a cancel button; a failed task shows its error on demand.
import { useState } from 'preact/hooks';

import { useBackend } from '../bridge/BackendProvider';
import { isFinished, shownPercent, type ActivityTask } from '../bridge/tasks';
import { InlineError } from '../errors/ErrorBlocks';
import { Icon, type IconName } from '../ui/icons';
import { taskTexts } from '../texts/tasks';
import { useTexts } from '../texts/language';
import { cancelButton, hasTotals, kindLabel, statisticsLine, statusKey } from './labels';
import './tasks.css';

const kKindIcons: Record<string, IconName> = {
  download: 'download',
  install: 'download',
  update: 'update',
  repair: 'wrench',
  launch: 'play',
};

export function TaskCard({ task, offerCancel = true }: { task: ActivityTask; offerCancel?: boolean }) {
  const texts = useTexts(taskTexts);
  const { cancelTask } = useBackend();
  const [open, setOpen] = useState(false);
  const finished = isFinished(task);
  const status = texts[statusKey(task)];
  const icon: IconName = task.status === 'failed' ? 'alert' : finished ? 'check' : (kKindIcons[task.kind] ?? 'download');
  // Once the operation has moved, its bar keeps showing how far it is, also through steps that
  // report no counts of their own.
  const percent = shownPercent(task);
  const totals = hasTotals(task) || percent > 0;
  const cancel = cancelButton(task, texts);
  const stats = statisticsLine(task, texts);
  return (
    <article
      class={`activity-task ${task.status}`}
      data-task-id={task.id}
      data-status={task.status}
      aria-busy={finished ? undefined : 'true'}
    >
      <div class="activity-task-head">
        <Icon name={icon} />
        <strong class="activity-task-title">{task.title}</strong>
        {!finished && totals && <span class="activity-task-percent">{Math.floor(percent)}%</span>}
      </div>
      <p class="activity-task-status">{`${kindLabel(task, texts)} · ${status}`}</p>
      {!finished && (
        <>
          {totals ? (
            <progress class="activity-task-bar" max={100} value={percent} aria-label={status} />
          ) : (
            <progress class="activity-task-bar" aria-label={status} />
          )}
          {stats && <p class="activity-task-stats">{stats}</p>}
          {task.currentFile && (
            <p class="activity-task-file" title={task.currentFile}>
              {task.currentFile}
            </p>
          )}
          {offerCancel && (
            <button
              type="button"
              class="activity-cancel quiet-button"
              disabled={cancel.disabled}
              title={cancel.tooltip}
              onClick={() => cancelTask(task.id).catch(() => {})}
            >
              {cancel.label}
            </button>
          )}
        </>
      )}
      {task.status === 'failed' && (
        <>
          <button type="button" class="quiet-button activity-details" aria-expanded={open} onClick={() => setOpen(!open)}>
            {texts.details}
          </button>
          {open && <InlineError error={task.error ?? { code: 'task_interrupted' }} />}
        </>
      )}
    </article>
  );
}
