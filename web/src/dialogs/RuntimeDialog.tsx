// The modal dialog every view uses: a native dialog opened modally, focus returned to where it was
// when it goes away. Closing is a request to the owner, who removes the dialog.
import type { ComponentChildren } from 'preact';
import { useEffect, useRef, useState } from 'preact/hooks';

import { Icon } from '../ui/icons';
import './dialogs.css';
import { IconButton } from '../ui/IconButton';

export interface RuntimeDialogProps {
  title: string;
  closeLabel: string;
  onClose: () => void;
  preventClose?: boolean;
  class?: string;
  children?: ComponentChildren;
  // The dialog's buttons, in a row below the scrolling body: always in view, on the dialog's own
  // surface, with nothing scrolling beneath them.
  actions?: ComponentChildren;
}

let nextTitleId = 1;

export function closeDelay(doc: Document = document): number {
  return doc.documentElement.getAttribute('data-motion') === 'reduced' ? 60 : 180;
}

export function RuntimeDialog({ title, closeLabel, onClose, preventClose = false, class: extra, children, actions }: RuntimeDialogProps) {
  const ref = useRef<HTMLDialogElement>(null);
  const [closing, setClosing] = useState(false);
  const [titleId] = useState(() => `runtime-dialog-title-${nextTitleId++}`);
  const latest = useRef({ onClose, preventClose });
  latest.current = { onClose, preventClose };
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);

  useEffect(() => {
    const dialog = ref.current!;
    const previous = document.activeElement as HTMLElement | null;
    if (!dialog.open) dialog.showModal();
    return () => {
      if (timer.current !== null) clearTimeout(timer.current);
      if (dialog.open) dialog.close();
      previous?.focus?.();
    };
  }, []);

  const requestClose = () => {
    if (latest.current.preventClose) {
      latest.current.onClose();
      return;
    }
    if (timer.current !== null) return;
    setClosing(true);
    timer.current = setTimeout(() => latest.current.onClose(), closeDelay());
  };

  return (
    <dialog
      ref={ref}
      class={`runtime-dialog${closing ? ' closing' : ''}${extra ? ' ' + extra : ''}`}
      aria-labelledby={titleId}
      onCancel={(event) => {
        event.preventDefault();
        event.stopPropagation();
        requestClose();
      }}
      onClick={(event) => {
        if (event.target !== ref.current) return;
        const box = ref.current!.getBoundingClientRect();
        const inside =
          event.clientX >= box.left && event.clientX <= box.right && event.clientY >= box.top && event.clientY <= box.bottom;
        if (!inside) requestClose();
      }}
    >
      <div class="runtime-heading">
        <h3 id={titleId}>{title}</h3>
        <IconButton class="quiet-button runtime-close" label={closeLabel} onClick={requestClose}>
          <Icon name="close" />
        </IconButton>
      </div>
      <div class="runtime-body">{children}</div>
      {actions && <div class="dialog-actions runtime-actions">{actions}</div>}
    </dialog>
  );
}
