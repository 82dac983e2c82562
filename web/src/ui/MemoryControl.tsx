// The maximum memory of the game: a mode, a slider in whole GB and the notes that explain both.
import { GlassSelect } from './GlassSelect';
import { VisualRange } from './VisualRange';
import { memoryTexts } from '../texts/memory';
import { useTexts } from '../texts/language';
import { memoryCap, memoryNotes, recommendedMemory, shownMemory, type MemoryMode } from './memory_logic';

export interface MemoryControlProps {
  total: number | null;
  mode: MemoryMode;
  valueMb: number;
  modded: boolean;
  jvmArgs: readonly string[] | null;
  onChange: (mode: MemoryMode, maximumMb: number) => void;
}

export function MemoryControl({ total, mode, valueMb, modded, jvmArgs, onChange }: MemoryControlProps) {
  const texts = useTexts(memoryTexts);
  const cap = memoryCap(total);
  const shown = shownMemory(total, mode, valueMb, modded);
  const recommended = recommendedMemory(total, modded);
  const notes = memoryNotes(total, mode, valueMb, modded, jvmArgs);
  const system = notes.unknownTotal ? '—' : `${((total as number) / 1024).toFixed(1)} ${texts.unit}`;
  return (
    <div class="memory-control">
      <strong>{texts.heading}</strong>
      <GlassSelect ariaLabel={texts.mode} value={mode} onChange={(e) => onChange((e.target as HTMLSelectElement).value as MemoryMode, shown * 1024)}>
        <option value="auto">{texts.auto}</option>
        <option value="manual">{texts.manual}</option>
      </GlassSelect>
      <VisualRange
        label={texts.heading}
        value={shown}
        min={1}
        max={cap ?? Math.max(8, shown)}
        unit={` ${texts.unit}`}
        disabled={mode === 'auto' || cap === null}
        onCommit={(gb) => onChange('manual', gb * 1024)}
      />
      <p class="settings-note">
        {texts.allocated}: {shown} {texts.unit} · {texts.system}: {system}
      </p>
      <p class="settings-note">
        {texts.recommended}: {recommended} {texts.unit} · {texts.gc}
      </p>
      {notes.unknownTotal && <p class="settings-note" role="status">{texts.unknown}</p>}
      {notes.aboveCap && <p class="settings-note memory-warning">{texts.aboveCap}</p>}
      {notes.nearlyAll && <p class="settings-note memory-warning">{texts.nearlyAll}</p>}
      {notes.heapArguments && <p class="settings-note">{texts.heap}</p>}
    </div>
  );
}
