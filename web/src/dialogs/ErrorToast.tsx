// The catalogue flows' error: a toast that stays until dismissed, Escape or the next action.
import { describeError } from '../errors/describe';
import { ErrorDetails } from '../errors/ErrorBlocks';
import type { Language, Lookup } from '../texts/texts';
import { useLanguage, useTexts } from '../texts/language';
import { dialogTexts } from '../texts/dialogs';
import { Icon } from '../ui/icons';
import { IconButton } from '../ui/IconButton';

export interface ToastInput {
  title?: string;
  message: string;
  problem?: unknown;
  details?: unknown;
  retry?: () => void;
}

// What the toast says: the family's message for a problem, else the message it was given.
export function toastMessage(toast: ToastInput, language: Language): string {
  return toast.problem !== undefined ? describeError(toast.problem, language).message : toast.message;
}

export function ErrorToast({ toast, t, onDismiss }: { toast: ToastInput; t: Lookup; onDismiss: () => void }) {
  const language = useLanguage();
  const fixTexts = useTexts(dialogTexts);
  const described = toast.problem !== undefined ? describeError(toast.problem, language) : null;
  const subject = described && typeof described.detail.subject === 'string' ? described.detail.subject : null;
  return (
    <div class="toast error-toast" role="alert">
      <div class="toast-head">
        <strong>{toast.title ?? t('error')}</strong>
        <IconButton class="quiet-button" label={t('dismiss')} onClick={onDismiss}>
          <Icon name="close" />
        </IconButton>
      </div>
      {subject && (
        <p class="error-subject">
          <strong>{subject}</strong>
        </p>
      )}
      <p>{toastMessage(toast, language)}</p>
      {described && (
        <>
          <span class="error-section-label">{fixTexts.howToFix}</span>
          <p>{described.hint}</p>
        </>
      )}
      {toast.retry && (
        <div class="toast-actions">
          <button type="button" class="primary-button" onClick={toast.retry}>
            {t('retry')}
          </button>
        </div>
      )}
      {toast.details !== undefined && <ErrorDetails error={toast.problem ?? toast.details} />}
    </div>
  );
}
