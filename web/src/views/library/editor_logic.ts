// The instance editor's working copy: what each field stores, and when the copy follows the snapshot.
import type { MemoryMode } from '../../ui/memory_logic';

export interface Overrides {
  memory_mode?: MemoryMode | null;
  java?: string | null;
  min_memory?: number | null;
  max_memory?: number | null;
  jvm_args?: string[] | null;
  game_args?: string[] | null;
  width?: number | null;
  height?: number | null;
  fullscreen?: boolean | null;
  account?: string | null;
  [member: string]: unknown;
}

export interface EditedInstance {
  id: string;
  name: string;
  icon?: string | null;
  favorite?: boolean;
  overrides?: Overrides | null;
  loader?: string;
  provider?: string | null;
  [member: string]: unknown;
}

// The working copy is replaced whenever this changes: another instance, or a saved edit of one of
// the members the editor writes (a favourite toggled on the card drops unsaved edits too).
export function editorKey(instance: EditedInstance): string {
  return JSON.stringify([instance.id, instance.name, instance.icon ?? null, instance.overrides ?? null, instance.favorite ?? false]);
}

export function textValue(text: string): string | null {
  return text === '' ? null : text;
}

export function numberValue(text: string): number | null {
  if (text.trim() === '') return null;
  const value = Number(text);
  return Number.isFinite(value) ? value : null;
}

export function linesValue(text: string): string[] | null {
  if (text === '') return null;
  return text.split(/\r?\n/).filter((line) => line.trim() !== '');
}

export function usesGlobalMemory(o: Overrides | null | undefined): boolean {
  return (o?.memory_mode ?? null) === null && (o?.max_memory ?? null) === null;
}

export function setGlobalMemory(o: Overrides, global: boolean, globalMaxMb: number | null | undefined): Overrides {
  if (global) {
    const { memory_mode: _mode, max_memory: _max, min_memory: _min, ...rest } = o;
    return rest;
  }
  return { ...o, memory_mode: 'manual', max_memory: typeof globalMaxMb === 'number' && globalMaxMb > 0 ? globalMaxMb : 4096 };
}

export function applyMemory(o: Overrides, mode: MemoryMode, maximumMb: number): Overrides {
  return { ...o, memory_mode: mode, max_memory: maximumMb, min_memory: Math.min(o.min_memory ?? 512, maximumMb - 128) };
}

export function isModded(instance: EditedInstance): boolean {
  return (instance.loader ?? 'vanilla') !== 'vanilla' || (instance.provider ?? 'vanilla') !== 'vanilla';
}

export function fullscreenValue(choice: string): boolean | null {
  return choice === 'on' ? true : choice === 'off' ? false : null;
}
