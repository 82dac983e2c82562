// One steadily rising figure for a whole operation. The backend counts each batch of work on its
// own (the version file, the libraries, the asset index, the asset objects, ...) and starts its
// counters again at every batch, so its percent falls back many times during one task. The meter
// places every stage in a band of the operation, moves only forward inside and across bands, and
// stays below 100 until the task has finished.

// The stages in the order an operation passes them, each with its share of the work. A task skips
// the bands it does not pass; a stage that no band names leaves the figure where it is.
const kBands: readonly { words: readonly string[]; weight: number }[] = [
  { words: ['fetch_version', 'mrpack_prepare', 'content_resolve', 'content_import', 'staging'], weight: 2 },
  { words: ['download_mrpack'], weight: 3 },
  { words: ['download_files', 'verify_hashes', 'mods', 'modpack', 'mrpack_downloads', 'content_pack', 'content', 'overrides'], weight: 25 },
  { words: ['minecraft'], weight: 3 },
  { words: ['loader'], weight: 8 },
  { words: ['libraries'], weight: 17 },
  { words: ['assets'], weight: 35 },
  { words: ['java', 'authentication'], weight: 5 },
  { words: ['launching', 'running', 'finalize', 'content_apply'], weight: 2 },
];
const kTotalWeight = kBands.reduce((sum, band) => sum + band.weight, 0);
const kUnfinishedCap = 99;

export interface MeterState {
  // Where the operation's work began, so that every operation starts its bar at 0: the band of its
  // first report, moved on to the next band while nothing has been done yet.
  start: number;
  // The furthest point reached so far, on the scale of all bands (0 to kTotalWeight).
  position: number;
}

export interface MeterInput {
  stage: string;
  status: string;
  completed: number;
  total: number;
  downloaded: number;
  bytesTotal: number;
}

function bandOf(stage: string): number {
  const exact = kBands.findIndex((band) => band.words.includes(stage));
  if (exact >= 0) return exact;
  return kBands.findIndex((band) => band.words.some((word) => stage.includes(word)));
}

// How much of its current batch a report says is done. A batch of one file says nothing about its
// stage (the stage's real work follows it), and bytes that arrived count only as far as whole files
// have been saved.
function batchFraction(report: MeterInput): number {
  if (report.total <= 1) return 0;
  const files = report.completed / report.total;
  const bytes = report.bytesTotal > 0 ? report.downloaded / report.bytesTotal : files;
  const fraction = Math.min(files, bytes);
  return Number.isFinite(fraction) ? Math.min(1, Math.max(0, fraction)) : 0;
}

export function advanceMeter(previous: MeterState | undefined, report: MeterInput): MeterState | undefined {
  const band = bandOf(report.stage);
  if (band < 0) return previous;
  const low = kBands.slice(0, band).reduce((sum, b) => sum + b.weight, 0);
  const here = low + kBands[band].weight * batchFraction(report);
  if (!previous || (previous.position === previous.start && low > previous.start)) return { start: low, position: here };
  return { start: previous.start, position: Math.max(previous.position, here) };
}

// The percent a bar shows: 100 only once the task has finished.
export function meterPercent(state: MeterState | undefined, finished: boolean): number {
  if (finished) return 100;
  if (!state) return 0;
  const span = kTotalWeight - state.start;
  const percent = span > 0 ? ((state.position - state.start) / span) * 100 : 0;
  return Math.min(kUnfinishedCap, Math.max(0, percent));
}
