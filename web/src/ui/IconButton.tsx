// A button that shows only an icon: its name for assistive technology is the label, since the
// icon inside is hidden from it.
import type { ComponentChildren } from 'preact';

export function IconButton(props: {
  label: string;
  class: string;
  onClick?: () => void;
  disabled?: boolean;
  tooltip?: string;
  tabIndex?: number;
  children: ComponentChildren;
}) {
  return (
    <button
      type="button"
      class={props.class}
      aria-label={props.label}
      data-tooltip={props.tooltip}
      tabIndex={props.tabIndex}
      disabled={props.disabled}
      onClick={props.onClick}
    >
      {props.children}
    </button>
  );
}
