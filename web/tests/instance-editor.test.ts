import { describe, expect, it } from 'vitest';

import {
  applyMemory,
  editorKey,
  fullscreenValue,
  isModded,
  linesValue,
  numberValue,
  setGlobalMemory,
  textValue,
  usesGlobalMemory,
  type EditedInstance,
} from '../src/views/library/editor_logic';
import { memoryCap, memoryNotes, recommendedMemory, shownMemory } from '../src/ui/memory_logic';

describe('instance editor values', () => {
  it('stores null for an emptied field and keeps what was typed otherwise', () => {
    expect([textValue(''), textValue(' /opt/java ')]).toEqual([null, ' /opt/java ']);
    expect([numberValue(''), numberValue('  '), numberValue('300'), numberValue('abc')]).toEqual([null, null, 300, null]);
    expect(linesValue('')).toBeNull();
    expect(linesValue('-Xss2m\n\n  \n-Dfoo=1\r\n')).toEqual(['-Xss2m', '-Dfoo=1']);
    expect([fullscreenValue(''), fullscreenValue('on'), fullscreenValue('off')]).toEqual([null, true, false]);
  });

  it('switches between global and own memory', () => {
    expect(usesGlobalMemory({})).toBe(true);
    expect(usesGlobalMemory(null)).toBe(true);
    expect(usesGlobalMemory({ min_memory: 1024 })).toBe(true);
    expect(usesGlobalMemory({ max_memory: 2048 })).toBe(false);
    expect(setGlobalMemory({ min_memory: 1024, java: null }, false, 6144)).toEqual({ min_memory: 1024, java: null, memory_mode: 'manual', max_memory: 6144 });
    expect(setGlobalMemory({}, false, undefined)).toEqual({ memory_mode: 'manual', max_memory: 4096 });
    expect(setGlobalMemory({ memory_mode: 'manual', max_memory: 6144, min_memory: 1024, width: 800 }, true, 6144)).toEqual({ width: 800 });
  });

  it.each([
    ['a lower maximum pulls the minimum under it', { max_memory: 6144, min_memory: 4096 }, 2048, 1920],
    ['an unset minimum counts as 512', { max_memory: 6144 }, 2048, 512],
    ['a kept minimum below the maximum stays', { min_memory: 1024 }, 4096, 1024],
    ['a high minimum is lowered', { min_memory: 8192 }, 4096, 3968],
  ])('%s', (_, overrides, maximum, minimum) => {
    expect(applyMemory(overrides, 'manual', maximum)).toMatchObject({ memory_mode: 'manual', max_memory: maximum, min_memory: minimum });
  });

  it('counts an instance with a loader or a provider as modded', () => {
    const base: EditedInstance = { id: 'a', name: 'A' };
    expect([isModded(base), isModded({ ...base, loader: 'vanilla', provider: 'vanilla' }), isModded({ ...base, loader: 'fabric' }), isModded({ ...base, provider: 'modrinth' })]).toEqual([
      false, false, true, true,
    ]);
  });

  it('follows the snapshot when a written member changes, not for others', () => {
    const base: EditedInstance = { id: 'a', name: 'A', favorite: false, overrides: { width: 800 }, status: 'ready' };
    const key = editorKey(base);
    expect(editorKey({ ...base, status: 'running', playtime: 60 })).toBe(key);
    for (const change of [{ favorite: true }, { name: 'B' }, { icon: '/x.png' }, { overrides: { width: 900 } }, { id: 'b' }])
      expect(editorKey({ ...base, ...change }), JSON.stringify(change)).not.toBe(key);
  });
});

describe('memory control', () => {
  it.each<[string, number | null, boolean, number | null, number]>([
    ['16 GiB, modded', 16384, true, 15, 8],
    ['16 GiB, vanilla', 16384, false, 15, 4],
    ['4 GiB', 4096, true, 3, 2],
    ['unknown total', null, true, null, 4],
    ['a total of 0', 0, true, null, 1],
  ])('%s: cap and recommendation', (_, total, modded, cap, recommended) => {
    expect([memoryCap(total), recommendedMemory(total, modded)]).toEqual([cap, recommended]);
  });

  it('shows the recommendation in auto mode and the clamped value in manual mode', () => {
    expect(shownMemory(16384, 'auto', 2048, true)).toBe(8);
    expect(shownMemory(16384, 'manual', 6144, true)).toBe(6);
    expect(shownMemory(16384, 'manual', 24576, true)).toBe(15);
    expect(shownMemory(16384, 'manual', 100, true)).toBe(1);
    expect(shownMemory(null, 'manual', 6144, true)).toBe(6);
  });

  it.each<[string, number | null, number, string[], Partial<ReturnType<typeof memoryNotes>>]>([
    ['7 of 8 GiB warns', 8192, 7168, [], { nearlyAll: true, aboveCap: false }],
    ['6 of 8 GiB does not', 8192, 6144, [], { nearlyAll: false }],
    ['more than the system has', 16384, 24576, [], { aboveCap: true, nearlyAll: true }],
    ['unknown memory', null, 4096, [], { unknownTotal: true, aboveCap: false, nearlyAll: false }],
    ['an -Xmx argument', 16384, 4096, ['-Xmx6G'], { heapArguments: true }],
    ['a heap percentage', 16384, 4096, ['-XX:MaxRAMPercentage=50'], { heapArguments: true }],
    ['a collector choice is no heap argument', 16384, 4096, ['-XX:+UseG1GC'], { heapArguments: false }],
  ])('%s', (_, total, value, args, expected) => {
    expect(memoryNotes(total, 'manual', value, true, args)).toMatchObject(expected);
  });
});
