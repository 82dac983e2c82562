// What a task card says about a task: its stage and status labels, sizes and statistics line.
import type { ActivityTask } from '../bridge/tasks';
import { isFinished } from '../bridge/tasks';
import { taskTexts, type TaskTextKey } from '../texts/tasks';

type Texts = (typeof taskTexts)['en'];

const kStageRules: [(stage: string) => boolean, TaskTextKey][] = [
  [(s) => ['finalize', 'metadata', 'content_apply'].some((w) => s.includes(w)), 'finalizing'],
  [(s) => s.includes('overrides'), 'applying'],
  [(s) => s.includes('hash') || s.includes('verify'), 'verifying'],
  [(s) => s === 'staging', 'staging'],
  [(s) => s.includes('java'), 'java'],
  [(s) => s.includes('loader'), 'loader'],
  [(s) => s.includes('launch'), 'launch'],
  [(s) => ['download', 'libraries', 'assets', 'mods', 'content_pack', 'mrpack'].some((w) => s.includes(w)), 'downloading'],
];

// What kind of operation a task is, for its status line: a finished launch is named as what it was.
export function kindLabel(task: ActivityTask, texts: Texts): string {
  if (task.kind === 'launch' && isFinished(task)) return texts.launched;
  return texts[task.kind] ?? texts.install;
}

export function stageKey(stage: string): TaskTextKey {
  return kStageRules.find(([test]) => test(stage))?.[1] ?? 'preparing';
}

export function statusKey(task: ActivityTask): TaskTextKey {
  if (isFinished(task)) return task.status as TaskTextKey;
  if (task.cancelRequested) return 'cancelling';
  if (task.cancellable) return stageKey(task.stage);
  return 'finalizing';
}

const kGiB = 1_073_741_824;
const kMiB = 1_048_576;

export function sizeText(bytes: number): string {
  return bytes >= kGiB ? `${(bytes / kGiB).toFixed(1)} GB` : `${(bytes / kMiB).toFixed(1)} MB`;
}

export function hasTotals(task: ActivityTask): boolean {
  return task.total > 0 || task.bytesTotal > 0;
}

export function statisticsLine(task: ActivityTask, texts: Texts): string {
  let out = '';
  if (task.total > 0) out += `${task.completed} / ${task.total} ${texts.files}`;
  if (task.total > 0 && task.downloaded > 0) out += ' · ';
  if (task.downloaded > 0) out += sizeText(task.downloaded) + (task.bytesTotal > 0 ? ' / ' + sizeText(task.bytesTotal) : '');
  if (task.speed > 0) out += ' · ' + sizeText(task.speed) + '/s';
  return out;
}

// The cancel button: its label key, whether it can be pressed and its tooltip.
export function cancelButton(task: ActivityTask, texts: Texts): { label: string; disabled: boolean; tooltip?: string } {
  if (task.cancelRequested) return { label: texts.cancelling, disabled: true };
  if (task.cancellable) return { label: texts.cancel, disabled: false };
  return { label: texts.finalizing, disabled: true, tooltip: texts.saving };
}
