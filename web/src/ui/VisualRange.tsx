// A slider that previews while it moves and commits once per gesture.
import { useEffect, useRef, useState } from 'preact/hooks';

import { RangeGesture } from './range_logic';

interface RangeProps {
  label: string;
  value: number;
  min: number;
  max: number;
  step?: number;
  unit?: string;
  onCommit: (value: number) => void;
  onPreview?: (value: number) => void;
  disabled?: boolean;
}

export function VisualRange({ label, value, min, max, step = 1, unit = '', onCommit, onPreview, disabled }: RangeProps) {
  const [shown, setShown] = useState(value);
  const handlers = useRef({ onCommit, onPreview });
  handlers.current = { onCommit, onPreview };
  const gesture = useRef<RangeGesture | null>(null);
  if (!gesture.current) {
    gesture.current = new RangeGesture(value, {
      show: setShown,
      commit: (v) => handlers.current.onCommit(v),
      preview: (v) => handlers.current.onPreview?.(v),
    });
  }
  const g = gesture.current;

  useEffect(() => g.setOutside(value), [value]);
  useEffect(() => () => g.dispose(), []);

  return (
    <label class="visual-range">
      <span class="visual-range-line">
        <span>{label}</span>
        <output>
          {shown}
          {unit}
        </output>
      </span>
      <input
        type="range"
        aria-label={label}
        min={min}
        max={max}
        step={step}
        value={shown}
        disabled={disabled}
        onPointerDown={(event) => {
          g.pointerDown();
          (event.currentTarget as HTMLInputElement).setPointerCapture?.(event.pointerId);
        }}
        onInput={(event) => g.change(Number((event.currentTarget as HTMLInputElement).value))}
        onPointerUp={() => g.commit()}
        onLostPointerCapture={() => g.commit()}
        onBlur={() => g.commit()}
        onKeyUp={() => g.commit()}
        onPointerCancel={() => g.pointerCancel()}
      />
    </label>
  );
}
