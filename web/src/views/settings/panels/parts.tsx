// Pieces the settings panels are built from: headings, labelled selects, pressed-state choice rows,
// source buttons with a second line, disclosures and notes.
import type { ComponentChildren } from 'preact';

import { GlassSelect } from '../../../ui/GlassSelect';
import './panels.css';

export function PanelHeading({ title, line }: { title: string; line?: string }) {
  return (
    <div class="panel-heading">
      <h4>{title}</h4>
      {line && <p class="settings-note">{line}</p>}
    </div>
  );
}

export interface Choice<T> {
  value: T;
  label: string;
  disabled?: boolean;
}

export function SelectField<T extends string | number>({
  label,
  name,
  value,
  options,
  onChange,
  disabled,
}: {
  label: string;
  name?: string;
  value: T;
  options: readonly Choice<T>[];
  onChange: (value: T) => void;
  disabled?: boolean;
}) {
  return (
    <label class="settings-field">
      <span>{label}</span>
      <GlassSelect
        ariaLabel={name ?? label}
        value={String(value)}
        disabled={disabled}
        onChange={(event) => {
          const raw = (event.target as HTMLSelectElement).value;
          const chosen = options.find((o) => String(o.value) === raw);
          if (chosen) onChange(chosen.value);
        }}
      >
        {options.map((o) => (
          <option key={String(o.value)} value={String(o.value)} disabled={o.disabled}>
            {o.label}
          </option>
        ))}
      </GlassSelect>
    </label>
  );
}

// A row of buttons of which the one in force is pressed.
export function ChoiceRow<T extends string>({
  label,
  value,
  options,
  onChange,
  showLabel = true,
}: {
  label: string;
  value: T;
  options: readonly Choice<T>[];
  onChange: (value: T) => void;
  showLabel?: boolean;
}) {
  return (
    <div class="settings-group" role="group" aria-label={label}>
      {showLabel && <span class="settings-label">{label}</span>}
      <div class="settings-choices">
        {options.map((o) => (
          <button
            key={o.value}
            type="button"
            class={`choice-button${o.value === value ? ' selected' : ''}`}
            aria-pressed={o.value === value}
            disabled={o.disabled}
            onClick={() => onChange(o.value)}
          >
            {o.label}
          </button>
        ))}
      </div>
    </div>
  );
}

export interface SourceChoice<T> extends Choice<T> {
  line: string;
}

// Source buttons: a bold title and a small line under it.
export function SourceButtons<T extends string>({
  label,
  value,
  options,
  onChange,
}: {
  label: string;
  value: T;
  options: readonly SourceChoice<T>[];
  onChange: (value: T) => void;
}) {
  return (
    <div class="settings-group" role="group" aria-label={label}>
      <span class="settings-label">{label}</span>
      <div class="source-buttons">
        {options.map((o) => (
          <button
            key={o.value}
            type="button"
            class={`choice-button source-button${o.value === value ? ' selected' : ''}`}
            aria-pressed={o.value === value}
            disabled={o.disabled}
            data-source={o.value}
            onClick={() => onChange(o.value)}
          >
            <strong>{o.label}</strong>
            <small>{o.line}</small>
          </button>
        ))}
      </div>
    </div>
  );
}

export function Disclosure({ title, children, open }: { title: string; children: ComponentChildren; open?: boolean }) {
  return (
    <details class="disclosure settings-disclosure" open={open}>
      <summary>{title}</summary>
      <div class="settings-disclosure-body">{children}</div>
    </details>
  );
}

export function Note({ children, status }: { children: ComponentChildren; status?: boolean }) {
  return (
    <p class="settings-note" role={status ? 'status' : undefined}>
      {children}
    </p>
  );
}

export function Check({ label, checked, onChange }: { label: string; checked: boolean; onChange: (checked: boolean) => void }) {
  return (
    <label class="settings-check">
      <input type="checkbox" checked={checked} onChange={(e) => onChange(e.currentTarget.checked)} />
      {label}
    </label>
  );
}
