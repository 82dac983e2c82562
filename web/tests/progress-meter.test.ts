import { describe, expect, it } from 'vitest';

import { createLocalTask, mergeTask, shownPercent, type ActivityTask } from '../src/bridge/tasks';

// A report as the backend's "activity-task" carries it: stage, files done and in the batch, bytes
// done and in the batch.
type Report = [stage: string, completed: number, total: number, downloaded?: number, bytesTotal?: number];

// The figures a task card shows for the task's reports in order: the local task first, every report
// merged as the bridge merges it, then the finished task.
function shownFor(reports: Report[]): { running: number[]; finished: number } {
  const local = createLocalTask('create_instance', { requestId: 'op' }, 'First World', 0, 'task');
  let list: readonly ActivityTask[] = mergeTask([], local);
  const running = [shownPercent(list[0])];
  let revision = 0;
  let raw = 0;
  for (const [stage, completed, total, downloaded = 0, bytesTotal = 0] of reports) {
    raw = bytesTotal > 0 ? (downloaded / bytesTotal) * 100 : total > 0 ? (completed / total) * 100 : 0;
    list = mergeTask(list, { ...list[0], revision: ++revision, stage, completed, total, downloaded, bytesTotal, percent: raw });
    running.push(shownPercent(list[0]));
  }
  list = mergeTask(list, { ...list[0], revision: ++revision, status: 'completed', stage: 'finalize', percent: 100 });
  return { running, finished: shownPercent(list[0]) };
}

const steps = (stage: string, total: number, bytesPerFile = 0): Report[] =>
  Array.from({ length: total + 1 }, (_, done) => [stage, done, total, done * bytesPerFile, total * bytesPerFile]);

const cases: [name: string, reports: Report[]][] = [
  [
    // What the loopback mirror's new vanilla instance reports, as recorded from pellix-testhost.
    'a new vanilla instance from the test mirror',
    [
      ['preparing', 0, 0],
      ['minecraft', 0, 0],
      ['minecraft', 1, 1, 1265, 0],
      ['libraries', 1, 2, 3155, 3155],
      ['libraries', 2, 2, 3155, 3155],
      ['assets', 1, 1, 261, 261],
      ['assets', 1, 3, 9, 16],
      ['assets', 3, 3, 16, 16],
      ['java', 0, 0],
      ['finalize', 0, 0],
    ],
  ],
  [
    'a new Fabric instance with the game\'s real batch sizes',
    [
      ['minecraft', 1, 1, 27000, 27000],
      ['loader', 1, 1, 9000, 9000],
      ['loader', 0, 8, 0, 800000],
      ['loader', 8, 8, 800000, 800000],
      ...steps('libraries', 60, 500000),
      ['assets', 1, 1, 450000, 450000],
      ...steps('assets', 400, 150000),
      ['java', 0, 0],
      ...steps('java', 1, 50000000),
      ['finalize', 0, 0],
    ],
  ],
  ['a launch of a prepared instance', [['minecraft', 0, 0], ['java', 0, 0], ['launching', 0, 0], ['running', 0, 0]]],
  [
    'a modpack installation',
    [
      ['fetch_version', 0, 0],
      ['download_mrpack', 1, 1, 5000, 5000],
      ...steps('download_files', 40, 200000),
      ['verify_hashes', 40, 40, 8000000, 8000000],
      ['minecraft', 1, 1, 27000, 27000],
      ...steps('libraries', 20, 500000),
      ['assets', 1, 1, 450000, 450000],
      ...steps('assets', 100, 150000),
      ['mrpack_finalize', 0, 0],
    ],
  ],
  ['content from a provider', [['content_resolve', 0, 0], ['staging', 0, 0], ...steps('content', 3, 100000), ['content_apply', 3, 3, 300000, 300000]]],
];

describe('the progress a task shows', () => {
  it.each(cases)('%s rises from 0 without falling back, and reaches 100 only when finished', (_, reports) => {
    const { running, finished } = shownFor(reports);
    expect(running[0]).toBe(0);
    running.forEach((value, i) => {
      if (i > 0) expect(value, `report ${i}: ${running.join(' ')}`).toBeGreaterThanOrEqual(running[i - 1]);
      expect(value, `report ${i}`).toBeLessThan(100);
    });
    expect(finished).toBe(100);
  });

  it('moves along through the long batches of a stage, not only between stages', () => {
    const { running } = shownFor([['minecraft', 1, 1, 100, 100], ...steps('libraries', 10, 1000), ['assets', 1, 1, 5, 5], ...steps('assets', 10, 1000)]);
    const assets = running.slice(-11);
    expect(new Set(assets).size).toBe(11);
    expect(running.at(-1)).toBeGreaterThan(80);
  });

  it('counts bytes only as far as whole files are saved', () => {
    // Both bodies have arrived but only one file is saved: the batch is half done, not finished.
    const half = shownFor([['libraries', 1, 2, 3155, 3155]]).running.at(-1)!;
    const done = shownFor([['libraries', 2, 2, 3155, 3155]]).running.at(-1)!;
    expect(half).toBeGreaterThan(0);
    expect(done).toBeGreaterThan(half);
  });
});
