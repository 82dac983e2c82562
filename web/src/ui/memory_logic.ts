// The memory control's numbers, in whole GiB: the most a system can give the game, what it should
// give, and what the control shows for a stored maximum.
export type MemoryMode = 'auto' | 'manual';

const known = (total: number | null | undefined): total is number => typeof total === 'number' && Number.isFinite(total) && total !== 0;

export function memoryCap(total: number | null | undefined): number | null {
  return known(total) ? Math.max(1, Math.floor((total - 512) / 1024)) : null;
}

export function recommendedMemory(total: number | null | undefined, modded: boolean): number {
  const cap = memoryCap(total) ?? 8;
  const physical = total === 0 ? 0 : known(total) ? total : 8192;
  return Math.max(1, Math.min(modded ? 8 : 4, Math.floor(physical / 2048), cap));
}

export function shownMemory(total: number | null | undefined, mode: MemoryMode, valueMb: number, modded: boolean): number {
  if (mode === 'auto') return recommendedMemory(total, modded);
  const cap = memoryCap(total) ?? valueMb / 1024;
  return Math.max(1, Math.min(cap, Math.round(valueMb / 1024)));
}

const kHeapArgument = /^(-Xmx|-Xms|-XX:(MaxHeapSize|InitialHeapSize|MaxRAMPercentage|InitialRAMPercentage)=)/;

export function hasHeapArguments(args: readonly string[] | null | undefined): boolean {
  return (args ?? []).some((arg) => kHeapArgument.test(arg));
}

export interface MemoryNotes {
  unknownTotal: boolean;
  aboveCap: boolean;
  nearlyAll: boolean;
  heapArguments: boolean;
}

export function memoryNotes(total: number | null | undefined, mode: MemoryMode, valueMb: number, modded: boolean, jvmArgs: readonly string[] | null | undefined): MemoryNotes {
  const cap = memoryCap(total);
  const shown = shownMemory(total, mode, valueMb, modded);
  return {
    unknownTotal: !known(total),
    aboveCap: cap !== null && mode === 'manual' && valueMb > cap * 1024,
    nearlyAll: known(total) && shown * 1024 >= 0.8 * total,
    heapArguments: hasHeapArguments(jvmArgs),
  };
}
