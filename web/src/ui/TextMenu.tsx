// The window's right-click menu. The web view's own menu never shows; ours opens only over text
// fields and selectable text, with Copy, Paste (fields only) and Select all.
import { useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';

import { controlsTexts } from '../texts/controls';
import { useTexts } from '../texts/language';
import { keepInside, menuPosition } from './popover_position';

const nonTextInputs = new Set(['range', 'password', 'checkbox', 'radio', 'button', 'submit', 'reset', 'file', 'color', 'image', 'hidden']);
const selectableSelector = 'pre, code, .selectable, .toast-details, .markdown, .detail-body, [data-copyable]';

type Field = HTMLInputElement | HTMLTextAreaElement;

// The field or the selectable element a right click acts on, or null for no menu.
export function menuTarget(start: EventTarget | null): { field: Field } | { selectable: Element } | null {
  if (!(start instanceof Element)) return null;
  const field = start.closest('input, textarea');
  if (field instanceof HTMLTextAreaElement) return { field };
  if (field instanceof HTMLInputElement) return nonTextInputs.has(field.type) ? null : { field };
  const selectable = start.closest(selectableSelector);
  return selectable ? { selectable } : null;
}

function fieldSelection(field: Field): string {
  try {
    const { selectionStart: a, selectionEnd: b } = field;
    return a !== null && b !== null ? field.value.slice(a, b) : '';
  } catch {
    return '';
  }
}

interface Open {
  left: number;
  top: number;
  target: { field: Field } | { selectable: Element };
  selected: string;
  failed: boolean;
}

export function TextMenu() {
  const [open, setOpen] = useState<Open | null>(null);
  const box = useRef<HTMLDivElement>(null);
  const texts = useTexts(controlsTexts);

  useEffect(() => {
    const onContext = (event: MouseEvent) => {
      event.preventDefault();
      const target = menuTarget(event.target);
      if (!target) {
        setOpen(null);
        return;
      }
      const selected = 'field' in target ? fieldSelection(target.field) : (document.getSelection()?.toString() ?? '');
      setOpen({ ...menuPosition({ x: event.clientX, y: event.clientY }, { width: window.innerWidth, height: window.innerHeight }), target, selected, failed: false });
    };
    const onPress = (event: PointerEvent) => {
      if (box.current && event.target instanceof Node && box.current.contains(event.target)) return;
      setOpen(null);
    };
    const onKey = (event: KeyboardEvent) => event.key === 'Escape' && setOpen(null);
    document.addEventListener('contextmenu', onContext);
    document.addEventListener('pointerdown', onPress, true);
    document.addEventListener('keydown', onKey);
    return () => {
      document.removeEventListener('contextmenu', onContext);
      document.removeEventListener('pointerdown', onPress, true);
      document.removeEventListener('keydown', onKey);
    };
  }, []);

  useLayoutEffect(() => {
    const el = box.current;
    if (!el || !open) return;
    el.showPopover?.();
    const rect = el.getBoundingClientRect();
    const inside = keepInside({ left: open.left, top: open.top, width: rect.width, height: rect.height }, { width: window.innerWidth, height: window.innerHeight });
    if (inside.left !== open.left || inside.top !== open.top) setOpen({ ...open, ...inside });
  }, [open]);

  if (!open) return null;
  const field = 'field' in open.target ? open.target.field : null;
  const fail = () => setOpen({ ...open, failed: true });

  const copy = async () => {
    try {
      await navigator.clipboard.writeText(open.selected);
      setOpen(null);
    } catch {
      fail();
    }
  };
  const paste = async () => {
    if (!field) return;
    try {
      const text = await navigator.clipboard.readText();
      field.focus();
      // An editing command, so that undo takes the paste back.
      if (!document.execCommand('insertText', false, text)) throw new Error('insert refused');
      setOpen(null);
    } catch {
      fail();
    }
  };
  const selectAll = () => {
    if (field) {
      field.focus();
      field.select();
    } else if ('selectable' in open.target) {
      const range = document.createRange();
      range.selectNodeContents(open.target.selectable);
      const selection = document.getSelection();
      selection?.removeAllRanges();
      selection?.addRange(range);
    }
    setOpen(null);
  };
  const keepFocus = (event: PointerEvent) => event.preventDefault();

  return (
    <div
      ref={box}
      class="text-context-menu"
      role="menu"
      aria-label={texts.menuCopy}
      popover="manual"
      style={{ left: `${open.left}px`, top: `${open.top}px` }}
      onPointerDown={keepFocus}
    >
      <button type="button" role="menuitem" disabled={!open.selected} onClick={() => void copy()}>
        {texts.menuCopy}
      </button>
      {field && (
        <button type="button" role="menuitem" disabled={field.readOnly || field.disabled} onClick={() => void paste()}>
          {texts.menuPaste}
        </button>
      )}
      <button type="button" role="menuitem" onClick={selectAll}>
        {texts.menuSelectAll}
      </button>
      {open.failed && (
        <p class="text-context-menu-hint" role="status">
          {texts.menuClipboardRefused}
        </p>
      )}
    </div>
  );
}
