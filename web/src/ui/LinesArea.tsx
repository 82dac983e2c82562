// A text area for a list of lines, such as launch arguments one per line. The list drops empty
// lines, so drawing the field from the list alone would swallow the line break just typed; the text
// as typed stays on screen while it still stands for the list the owner holds, and the list shows
// again when the field loses focus or the owner's list changes for another reason.
import type { JSX } from 'preact';
import { useState } from 'preact/hooks';

type AreaProps = Omit<JSX.TextareaHTMLAttributes<HTMLTextAreaElement>, 'value' | 'onInput' | 'onBlur'>;

export interface LinesAreaProps extends AreaProps {
  lines: readonly string[];
  // The list a text stands for; null reads as no lines.
  parse: (text: string) => readonly string[] | null;
  onLines: (lines: ReturnType<LinesAreaProps['parse']>) => void;
}

const sameLines = (a: readonly string[], b: readonly string[]) => a.length === b.length && a.every((line, i) => line === b[i]);

export function LinesArea({ lines, parse, onLines, ...area }: LinesAreaProps) {
  const [typed, setTyped] = useState<string | null>(null);
  const shown = typed !== null && sameLines(parse(typed) ?? [], lines) ? typed : lines.join('\n');
  return (
    <textarea
      {...area}
      value={shown}
      onInput={(e) => {
        const text = e.currentTarget.value;
        setTyped(text);
        onLines(parse(text));
      }}
      onBlur={() => setTyped(null)}
    />
  );
}
