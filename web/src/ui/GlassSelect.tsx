// The glass select: a styled, keyboard-complete drop-down over a hidden native select, which keeps
// the value and fires the change event exactly as a native select would.
import type { ComponentChildren, JSX } from 'preact';
import { useEffect, useId, useLayoutEffect, useRef, useState } from 'preact/hooks';

import { controlsTexts } from '../texts/controls';
import { useTexts } from '../texts/language';
import { hasEnabled, listKey, openingIndex, placePopup, triggerKey, type OptionInfo, type Placement } from './select_logic';

type SelectProps = Omit<JSX.HTMLAttributes<HTMLSelectElement>, 'onChange' | 'value' | 'defaultValue'> & {
  children: ComponentChildren;
  value?: string;
  defaultValue?: string;
  className?: string;
  disabled?: boolean;
  ariaLabel?: string;
  title?: string;
  required?: boolean;
  onChange?: (event: Event) => void;
};

function readOptions(select: HTMLSelectElement): OptionInfo[] {
  return [...select.options].map((o) => ({
    value: o.value,
    label: o.label || o.text,
    disabled: o.disabled || (o.parentElement instanceof HTMLOptGroupElement && o.parentElement.disabled),
  }));
}

// The given name, else the enclosing label's own text, else the title, else the fallback.
export function accessibleName(select: HTMLSelectElement, given: string | undefined, title: string | undefined, fallback: string): string {
  if (given) return given;
  const label = select.closest('label');
  if (label) {
    const own = [...label.childNodes]
      .filter((n) => n.nodeType === Node.TEXT_NODE)
      .map((n) => n.textContent?.trim() ?? '')
      .filter(Boolean)
      .join(' ');
    if (own) return own;
  }
  if (title) return title;
  return fallback;
}

export function GlassSelect(props: SelectProps) {
  const { children, value, defaultValue, className, disabled, ariaLabel, title, required, onChange, ...rest } = props;
  const backing = useRef<HTMLSelectElement>(null);
  const trigger = useRef<HTMLButtonElement>(null);
  const popup = useRef<HTMLDialogElement>(null);
  const listId = useId();
  const [options, setOptions] = useState<OptionInfo[]>([]);
  const [name, setName] = useState('');
  const [open, setOpen] = useState(false);
  const [active, setActive] = useState(-1);
  const [place, setPlace] = useState<Placement | null>(null);
  const [chosen, setChosen] = useState<string | undefined>(defaultValue);
  const current = value ?? chosen ?? options[0]?.value;
  const fallbackName = useTexts(controlsTexts).selectFallbackName;

  useLayoutEffect(() => {
    const select = backing.current;
    if (!select) return;
    const next = readOptions(select);
    if (JSON.stringify(next) !== JSON.stringify(options)) setOptions(next);
    const nextName = accessibleName(select, ariaLabel, title, fallbackName);
    if (nextName !== name) setName(nextName);
    if (current !== undefined && select.value !== current) select.value = current;
  });

  const close = (refocus: boolean) => {
    setOpen(false);
    popup.current?.close();
    if (refocus) trigger.current?.focus();
  };

  const measure = () => {
    const rect = trigger.current?.getBoundingClientRect();
    if (rect) setPlace(placePopup(rect, { width: window.innerWidth, height: window.innerHeight }, options.length));
  };

  const openAt = (index: number) => {
    if (disabled || !hasEnabled(options)) return;
    setActive(index);
    measure();
    setOpen(true);
  };

  useEffect(() => {
    if (!open) return;
    const dialog = popup.current;
    if (dialog && !dialog.open) dialog.showModal();
    dialog?.focus();
    const remeasure = () => measure();
    window.addEventListener('resize', remeasure);
    document.addEventListener('scroll', remeasure, true);
    return () => {
      window.removeEventListener('resize', remeasure);
      document.removeEventListener('scroll', remeasure, true);
    };
  }, [open]);

  useEffect(() => {
    if (open) popup.current?.querySelector(`[data-index="${active}"]`)?.scrollIntoView?.({ block: 'nearest' });
  }, [open, active]);

  useEffect(() => {
    if (disabled && open) close(false);
  }, [disabled, open]);

  const choose = (index: number) => {
    const option = options[index];
    const select = backing.current;
    if (!option || option.disabled || !select) return;
    select.value = option.value;
    setChosen(option.value);
    select.dispatchEvent(new Event('change', { bubbles: true }));
    close(true);
  };

  const onListKey = (event: KeyboardEvent) => {
    const action = listKey(options, active, event.key);
    if (!action) return;
    event.preventDefault();
    if (action.kind === 'move') setActive(action.index);
    else if (action.kind === 'choose') choose(action.index);
    else close(true);
  };

  const onTriggerKey = (event: KeyboardEvent) => {
    const index = triggerKey(options, current, event.key);
    if (index === null) return;
    event.preventDefault();
    openAt(index);
  };

  const selected = options.find((o) => o.value === current) ?? options[0];
  const optionId = (i: number) => `${listId}-option-${i}`;

  return (
    <div class={`glass-select${className ? ' ' + className : ''}`}>
      <select
        {...rest}
        ref={backing}
        class="glass-select-backing"
        aria-hidden="true"
        tabIndex={-1}
        disabled={disabled}
        required={required}
        onChange={(event) => onChange?.(event)}
      >
        {children}
      </select>
      <button
        ref={trigger}
        type="button"
        class="glass-select-trigger"
        role="combobox"
        aria-haspopup="listbox"
        aria-expanded={open}
        aria-controls={listId}
        aria-required={required ? 'true' : undefined}
        aria-label={name}
        title={title}
        disabled={disabled}
        onClick={() => (open ? close(true) : openAt(openingIndex(options, current)))}
        onKeyDown={onTriggerKey}
      >
        <span class="glass-select-label">{selected?.label ?? '—'}</span>
        <svg class="glass-select-chevron" viewBox="0 0 16 16" width="14" height="14" aria-hidden="true">
          <path d="M4 6l4 4 4-4" fill="none" stroke="currentColor" stroke-width="1.6" stroke-linecap="round" />
        </svg>
      </button>
      {open && (
        <dialog
          ref={popup}
          id={listId}
          class={`glass-select-popup${place?.upward ? ' upward' : ''}`}
          role="listbox"
          aria-label={name}
          aria-activedescendant={active >= 0 ? optionId(active) : undefined}
          tabIndex={-1}
          style={
            place
              ? {
                  left: `${place.left}px`,
                  width: `${place.width}px`,
                  maxHeight: `${place.maxHeight}px`,
                  ...(place.upward ? { bottom: `${window.innerHeight - place.top}px`, top: 'auto' } : { top: `${place.top}px` }),
                }
              : undefined
          }
          onKeyDown={onListKey}
          onCancel={(event) => {
            event.preventDefault();
            close(true);
          }}
          onClick={(event) => {
            const dialog = popup.current;
            if (dialog && event.target === dialog) {
              const box = dialog.getBoundingClientRect();
              const inside = event.clientX >= box.left && event.clientX <= box.right && event.clientY >= box.top && event.clientY <= box.bottom;
              if (!inside) close(true);
            }
          }}
        >
          {options.map((option, i) => (
            <button
              key={option.value + i}
              id={optionId(i)}
              data-index={i}
              type="button"
              role="option"
              tabIndex={-1}
              class={`glass-select-option${i === active ? ' active' : ''}`}
              aria-selected={option.value === current}
              aria-disabled={option.disabled}
              disabled={option.disabled}
              onPointerMove={() => !option.disabled && setActive(i)}
              onPointerDown={(event) => event.preventDefault()}
              onClick={() => choose(i)}
            >
              <span>{option.label}</span>
              {option.value === current && (
                <svg class="glass-select-check" viewBox="0 0 16 16" width="14" height="14" aria-hidden="true">
                  <path d="M3.5 8.5l3 3 6-7" fill="none" stroke="currentColor" stroke-width="1.7" stroke-linecap="round" />
                </svg>
              )}
            </button>
          ))}
        </dialog>
      )}
    </div>
  );
}

