// The Settings window as far as the frame needs it: the appearance, the language, and what Pellix is.
import type { ComponentType } from 'preact';
import { useEffect, useState } from 'preact/hooks';

import { RuntimeDialog } from '../dialogs/RuntimeDialog';
import type { Language, Lookup } from '../texts/texts';
import { aboutMarkdown } from './about';
import { AppearanceSection } from './AppearanceSection';

export type SettingsTab = 'appearance' | 'language';

type Markdown = ComponentType<{ source: string }>;


export function SettingsWindow({
  tab,
  t,
  language,
  setLanguage,
  onClose,
}: {
  tab: SettingsTab;
  t: Lookup;
  language: Language;
  setLanguage: (language: Language) => void;
  onClose: () => void;
}) {
  const [Markdown, setMarkdown] = useState<Markdown | null>(null);
  useEffect(() => {
    let live = true;
    import('../rich/Markdown').then((module) => live && setMarkdown(() => module.default));
    return () => {
      live = false;
    };
  }, []);
  // Opened on a later tab, the window starts scrolled so that its section is in view.
  useEffect(() => {
    if (tab !== 'appearance') document.querySelector(`.settings-window [data-tab="${tab}"]`)?.scrollIntoView?.({ block: 'nearest' });
  }, [tab]);
  const about = aboutMarkdown(t);
  return (
    <RuntimeDialog title={t('settings')} closeLabel={t('close')} onClose={onClose} class="settings-window">
      <section class="settings-section" data-tab="appearance" aria-current={tab === 'appearance' ? 'true' : undefined}>
        <h4>{t('appearance')}</h4>
        <p class="settings-note">{t('appearanceSub')}</p>
        <AppearanceSection t={t} language={language} />
      </section>
      <section class="settings-section" data-tab="language" aria-current={tab === 'language' ? 'true' : undefined}>
        <h4>{t('language')}</h4>
        <p class="settings-note">{t('languageSub')}</p>
        <div class="language-choice" role="radiogroup" aria-label={t('language')}>
          {(['en', 'ru'] as const).map((code) => (
            <button
              key={code}
              type="button"
              role="radio"
              aria-checked={language === code}
              class={`choice-button${language === code ? ' active' : ''}`}
              onClick={() => setLanguage(code)}
            >
              {code === 'en' ? 'English' : 'Русский'}
            </button>
          ))}
        </div>
      </section>
      <section class="settings-section" data-tab="about">
        <h4>{t('about')}</h4>
        {Markdown ? <Markdown source={about} /> : <p role="status">{t('loading')}</p>}
      </section>
    </RuntimeDialog>
  );
}
