// The inline error block and the support-details disclosure that views put inside dialogs and
// task cards.
import { useState } from 'preact/hooks';

import { errorBlockTexts } from '../texts/errors';
import { useLanguage, useTexts } from '../texts/language';
import { Icon } from '../ui/icons';
import { describeError, errorDetailsText } from './describe';
import './errors.css';

export function ErrorDetails({ error }: { error: unknown }) {
  const texts = useTexts(errorBlockTexts);
  const [copied, setCopied] = useState(false);
  const [failed, setFailed] = useState(false);
  const copy = async () => {
    try {
      await navigator.clipboard.writeText(errorDetailsText(error));
      setCopied(true);
      setFailed(false);
    } catch {
      setFailed(true);
    }
  };
  return (
    <details class="error-details">
      <summary>{texts.forSupport}</summary>
      <p>{texts.supportNote}</p>
      <button type="button" class="quiet-button" onClick={copy}>
        <Icon name="copy" />
        {copied ? texts.copied : texts.copyDetails}
      </button>
      {failed && <p role="status" class="error-copy-failed">{texts.copyFailed}</p>}
    </details>
  );
}

export function InlineError({ error }: { error: unknown }) {
  const texts = useTexts(errorBlockTexts);
  const described = describeError(error, useLanguage());
  return (
    <div class="inline-error" role="alert">
      <strong>{described.title}</strong>
      <span class="error-section-label">{texts.why}</span>
      <p>{described.message}</p>
      <span class="error-section-label">{texts.fix}</span>
      <p class="settings-note">{described.hint}</p>
      <ErrorDetails error={error} />
    </div>
  );
}
