// Small shared pieces: the card spotlight, the empty-state block, the switch and option buttons.
import type { ComponentChildren, JSX } from 'preact';

// Cards call this from their pointer-move handler; the light follows the pointer unless motion is
// reduced, focus mode or low quality is on, or the pointer is a finger.
export function spotlight(event: PointerEvent, doc: Document = document): void {
  const card = event.currentTarget as HTMLElement | null;
  if (!card || event.pointerType === 'touch') return;
  const root = doc.documentElement;
  if (root.getAttribute('data-motion') === 'reduced' || root.getAttribute('data-focus') === 'true' || root.getAttribute('data-quality') === 'low') return;
  if (doc.defaultView?.matchMedia?.('(prefers-reduced-motion: reduce)').matches) return;
  const rect = card.getBoundingClientRect();
  card.style.setProperty('--spot-x', `${event.clientX - rect.left}px`);
  card.style.setProperty('--spot-y', `${event.clientY - rect.top}px`);
}

function DefaultEmptyIcon() {
  return (
    <svg viewBox="0 0 24 24" width="28" height="28" fill="none" stroke="currentColor" stroke-width="1.6" stroke-linecap="round" stroke-linejoin="round">
      <path d="M4 7.5 12 3l8 4.5v9L12 21l-8-4.5z M4 7.5l8 4.5 8-4.5 M12 12v9" />
    </svg>
  );
}

export function EmptyState(props: { icon?: JSX.Element; title: string; description?: string; action?: ComponentChildren; className?: string }) {
  return (
    <div class={`empty-state${props.className ? ' ' + props.className : ''}`} role="status">
      <span class="empty-state-icon" aria-hidden="true">
        {props.icon ?? <DefaultEmptyIcon />}
      </span>
      <h3>{props.title}</h3>
      {props.description && <p>{props.description}</p>}
      {props.action}
    </div>
  );
}

export function Switch(props: { title: string; checked: boolean; onChange: (checked: boolean) => void; disabled?: boolean }) {
  return (
    <button
      type="button"
      role="switch"
      aria-checked={props.checked}
      aria-label={props.title}
      class={`toggle${props.checked ? ' on' : ''}`}
      disabled={props.disabled}
      onClick={() => props.onChange(!props.checked)}
    >
      <span class="toggle-knob" />
    </button>
  );
}

export function ToggleSetting(props: { title: string; description?: string; checked: boolean; onChange: (checked: boolean) => void; disabled?: boolean }) {
  return (
    <div class="toggle-setting">
      <div>
        <strong>{props.title}</strong>
        {props.description && <small>{props.description}</small>}
      </div>
      <Switch title={props.title} checked={props.checked} onChange={props.onChange} disabled={props.disabled} />
    </div>
  );
}

export function OptionButtons<T extends string | number>(props: {
  label: string;
  options: readonly { value: T; label: string }[];
  value: T;
  onChange: (value: T) => void;
}) {
  return (
    <div class="font-options" role="group" aria-label={props.label}>
      {props.options.map((option) => {
        const on = option.value === props.value;
        return (
          <button key={String(option.value)} type="button" aria-pressed={on} class={on ? 'font-option selected' : 'font-option'} onClick={() => props.onChange(option.value)}>
            {option.label}
          </button>
        );
      })}
    </div>
  );
}
