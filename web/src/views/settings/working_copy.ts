// The launcher's settings record as the forms edit it: a private working copy of the snapshot's
// record, replaced whenever the stored record changes, sent back whole and with the same members.
import { useEffect, useRef, useState } from 'preact/hooks';

export interface BackendSettings {
  instances_path: string | null;
  backup_before_changes: boolean;
  backup_retention: number;
  log_retention_days: number;
  update_checks: boolean;
  automatic_java: boolean;
  java_path: string | null;
  memory_mode: 'manual' | 'auto';
  min_memory: number;
  max_memory: number;
  jvm_args: string[];
  game_args: string[];
  width: number;
  height: number;
  fullscreen: boolean;
  concurrency: number;
  snapshots: boolean;
  active_account: string | null;
}

// The members in the order the backend writes them.
export const settingsKeys: readonly (keyof BackendSettings)[] = [
  'instances_path',
  'backup_before_changes',
  'backup_retention',
  'log_retention_days',
  'update_checks',
  'automatic_java',
  'java_path',
  'memory_mode',
  'min_memory',
  'max_memory',
  'jvm_args',
  'game_args',
  'width',
  'height',
  'fullscreen',
  'concurrency',
  'snapshots',
  'active_account',
];

// A field's number as typed: an emptied or unreadable field is 0, which the backend refuses.
export function numberFromField(text: string): number {
  const value = Number(text);
  return Number.isFinite(value) ? value : 0;
}

// One argument per line; empty lines are dropped, blanks inside a line kept.
export function linesFromField(text: string): string[] {
  return text.split(/\r?\n/).filter((line) => line.trim() !== '');
}

// A report of the memory control applied to the record: the minimum never stands above the new
// maximum less 128 MiB.
export function applyMemory(settings: BackendSettings, mode: BackendSettings['memory_mode'], maximumMb: number): BackendSettings {
  return { ...settings, memory_mode: mode, max_memory: maximumMb, min_memory: Math.min(settings.min_memory, maximumMb - 128) };
}

// The working copy of one form: the stored record until the user edits it, and the stored record
// again whenever it changes (compared as JSON text), so a save shows what the backend kept.
// When the stored record changes under an open form (the refresh after an earlier save, a reset),
// the form follows it in every member the user has not edited and keeps the edits typed meanwhile.
export function rebaseWorkingCopy(copy: BackendSettings | null, previous: BackendSettings | null, stored: BackendSettings | null): BackendSettings | null {
  if (!copy || !previous || !stored) return stored;
  const next = { ...stored } as Record<keyof BackendSettings, unknown>;
  for (const key of settingsKeys) {
    if (JSON.stringify(copy[key]) !== JSON.stringify(previous[key])) next[key] = copy[key];
  }
  return next as unknown as BackendSettings;
}

export function useWorkingCopy(stored: BackendSettings | null): [BackendSettings | null, (patch: Partial<BackendSettings>) => void, (next: BackendSettings) => void] {
  const [copy, setCopy] = useState<BackendSettings | null>(stored);
  const text = stored ? JSON.stringify(stored) : '';
  const seen = useRef(text);
  const base = useRef(stored);
  useEffect(() => {
    if (seen.current === text) return;
    seen.current = text;
    const previous = base.current;
    base.current = stored;
    setCopy((current) => rebaseWorkingCopy(current, previous, stored));
  }, [text]);
  const patch = (change: Partial<BackendSettings>) => setCopy((current) => (current ? { ...current, ...change } : current));
  return [copy, patch, (next) => setCopy(next)];
}

// The record as it is sent: exactly the members above, in their order.
export function savedRecord(copy: BackendSettings): BackendSettings {
  return Object.fromEntries(settingsKeys.map((key) => [key, copy[key]])) as unknown as BackendSettings;
}
