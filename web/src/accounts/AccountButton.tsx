// The top bar's account button and its popover: who plays, and the accounts panel to change it.
import { useEffect, useRef, useState } from 'preact/hooks';

import { useBackend } from '../bridge/BackendProvider';
import { useAnchoredPopover } from '../dialogs/popover';
import { isDesktop } from '../bridge/shell';
import { SettingsIcon } from '../ui/icons';
import { accountsTexts } from '../texts/accounts';
import { useTexts } from '../texts/language';
import { activeAccount } from './accounts_logic';
import { AccountsPanel } from './AccountsPanel';
import { Avatar } from './Avatar';

function AccountPopover({ onClose }: { onClose: () => void }) {
  const texts = useTexts(accountsTexts);
  const ref = useAnchoredPopover<HTMLDivElement>(320);
  return (
    <div ref={ref} class="popover account-popover" role="dialog" aria-label={texts.playingAs}>
      <div class="account-popover-title">
        <strong>{texts.playingAs}</strong>
        <span class={`status-dot${isDesktop ? ' on' : ''}`} aria-hidden="true" />
      </div>
      {isDesktop ? (
        <AccountsPanel />
      ) : (
        <div class="account-preview">
          <SettingsIcon name="user" size={34} />
          <strong>{texts.noAccount}</strong>
          <p class="settings-note">{texts.previewText}</p>
          <button type="button" class="quiet-button" onClick={onClose}>
            {texts.addAccount} <span class="badge">{texts.notAvailableYet}</span>
          </button>
        </div>
      )}
    </div>
  );
}

export function AccountButton({ page }: { page: string }) {
  const texts = useTexts(accountsTexts);
  const { snapshot } = useBackend();
  const active = activeAccount(snapshot);
  const [open, setOpen] = useState(false);
  const area = useRef<HTMLDivElement>(null);

  useEffect(() => setOpen(false), [page]);
  useEffect(() => {
    if (!open) return;
    const onPress = (event: PointerEvent) => {
      const target = event.target as Node | null;
      if (target && area.current?.contains(target)) return;
      // A dialog opened from the panel lies over everything; a press in it is no press outside.
      if (target instanceof Element && target.closest('dialog[open]')) return;
      setOpen(false);
    };
    // The Settings window and open dialogs take Escape first.
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== 'Escape' || event.defaultPrevented || document.querySelector('dialog[open]')) return;
      setOpen(false);
    };
    document.addEventListener('pointerdown', onPress, true);
    document.addEventListener('keydown', onKey);
    return () => {
      document.removeEventListener('pointerdown', onPress, true);
      document.removeEventListener('keydown', onKey);
    };
  }, [open]);

  return (
    <div class="account-anchor" ref={area}>
      <button type="button" class={`account-button${open ? ' open' : ''}`} aria-label={texts.playingAs} aria-expanded={open} onClick={() => setOpen(!open)}>
        <Avatar avatar={active?.avatar} size={28} />
        <span class="account-button-text">
          <small>{texts.playingAs}</small>
          <strong>{active ? active.username : texts.noAccount}</strong>
        </span>
        <span class="account-chevron">
          <SettingsIcon name="chevron" size={14} />
        </span>
      </button>
      {open && <AccountPopover onClose={() => setOpen(false)} />}
    </div>
  );
}
