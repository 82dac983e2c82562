// The Settings window: three groups of sections in a navigation tree, a search over them, a
// breadcrumb, and one panel per section. The frame owns the current section for the whole run.
import { useEffect, useLayoutEffect, useMemo, useRef, useState } from 'preact/hooks';

import { AccountsPanel } from '../../accounts/AccountsPanel';
import { RuntimeDialog } from '../../dialogs/RuntimeDialog';
import { aboutMarkdown } from './about';
import { RichText } from '../../rich/RichText';
import { isDesktop } from '../../bridge/shell';
import { settingsWindowTexts } from '../../texts/settings_window';
import { lookupFor } from '../../texts/texts';
import { useLanguage, useTexts } from '../../texts/language';
import { version } from '../../version';
import { DiscordSettingsPanel } from '../../presence/presence';
import type { PresenceStatus } from '../../presence/sendQueue';
import { LanguagePanel, LayoutPanel, ThemePanel, TypographyPanel } from './AppearancePanels';
import { focusCandidates, nextFocus } from './focus_trap';
import { BackupsForm, DownloadsForm, MinecraftForm } from './GameForms';
import { StoragePanel } from './StoragePanel';
import { SettingsIcon } from '../../ui/icons';
import { BackgroundPanel } from './panels/BackgroundPanel';
import { EffectsPanel, QualityPanel } from './panels/EffectsPanel';
import { SidebarPanel } from './panels/SidebarPanel';
import { SurfacesPanel } from './panels/SurfacesPanel';
import { WindowPanel } from './panels/WindowMaterialPanel';
import { expandFor, groupLabel, groupOf, kGroups, searchSections, sectionsIn, type GroupId, type SectionId } from './sections';
import './settings.css';
import { SearchField } from '../../ui/SearchField';


export interface SettingsWindowProps {
  section: SectionId;
  setSection: (section: SectionId) => void;
  onClose: () => void;
  presenceStatus: PresenceStatus;
}

function InfoCard({ icon, overline, title, text, line }: { icon: 'info' | 'user'; overline?: string; title: string; text: string; line: preact.ComponentChildren }) {
  return (
    <div class="settings-info-card">
      <SettingsIcon name={icon} size={26} />
      {overline && <span class="settings-overline">{overline}</span>}
      <h4>{title}</h4>
      <p>{text}</p>
      <div class="settings-info-line">{line}</div>
    </div>
  );
}

function About() {
  const texts = useTexts(settingsWindowTexts);
  const language = useLanguage();
  return (
    <div class="settings-panel">
      <InfoCard
        icon="info"
        overline="PELLIX"
        title="Pellix"
        text={texts.aboutText}
        line={
          <>
            {texts.version} <span class="settings-version">{version}</span>
          </>
        }
      />
      <RichText source={aboutMarkdown(lookupFor(language))} />
    </div>
  );
}

function Panel({ section, presenceStatus }: { section: SectionId; presenceStatus: PresenceStatus }) {
  const texts = useTexts(settingsWindowTexts);
  switch (section) {
    case 'appearance':
      return <ThemePanel />;
    case 'materials':
      return <SurfacesPanel />;
    case 'background':
      return <BackgroundPanel />;
    case 'sidebar':
      return <SidebarPanel />;
    case 'layout':
      return <LayoutPanel />;
    case 'typography':
      return <TypographyPanel />;
    case 'effects':
      return <EffectsPanel />;
    case 'window':
      return <WindowPanel />;
    case 'quality':
      return <QualityPanel />;
    case 'minecraft':
      return <MinecraftForm />;
    case 'downloads':
      return <DownloadsForm />;
    case 'storage':
      return <StoragePanel />;
    case 'advanced':
      return isDesktop ? <BackupsForm /> : <p class="settings-note">{texts.advancedPreview}</p>;
    case 'accountSettings':
      return isDesktop ? (
        <AccountsPanel />
      ) : (
        <InfoCard icon="user" title={texts.accountsPreviewTitle} text={texts.accountsPreviewText} line={<span class="badge">{texts.notAvailableYet}</span>} />
      );
    case 'discord':
      return <DiscordSettingsPanel status={presenceStatus} />;
    case 'language':
      return <LanguagePanel />;
    case 'about':
      return <About />;
  }
}

// A branch of the tree: its height follows its children, and while collapsed it is inert.
function Branch({ id, open, children }: { id: GroupId; open: boolean; children: preact.ComponentChildren }) {
  const inner = useRef<HTMLDivElement>(null);
  const [height, setHeight] = useState<number | null>(null);
  useLayoutEffect(() => {
    const element = inner.current;
    if (!element) return;
    const measure = () => setHeight(element.offsetHeight);
    measure();
    const observer = new ResizeObserver(measure);
    observer.observe(element);
    return () => observer.disconnect();
  }, []);
  return (
    <div
      id={`settings-branch-${id}`}
      class={`settings-branch${open ? ' open' : ''}`}
      style={{ height: open ? (height === null ? 'auto' : `${height}px`) : '0px' }}
      inert={!open}
      aria-hidden={open ? undefined : 'true'}
    >
      <div ref={inner} class="settings-branch-inner">
        {children}
      </div>
    </div>
  );
}

export function SettingsWindow({ section, setSection, onClose, presenceStatus }: SettingsWindowProps) {
  const texts = useTexts(settingsWindowTexts);
  const language = useLanguage();
  const sections = useMemo(() => sectionsIn(language), [language]);
  const [query, setQuery] = useState('');
  const [expanded, setExpanded] = useState<ReadonlySet<GroupId>>(() => new Set([groupOf(section)]));
  const pane = useRef<HTMLDivElement>(null);
  const frame = useRef<HTMLDivElement>(null);

  useEffect(() => setExpanded((current) => expandFor(current, section)), [section]);
  useEffect(() => pane.current?.scrollTo?.({ top: 0 }), [section, query]);

  // Focus starts on the close button and cycles inside the window.
  useEffect(() => {
    const dialog = frame.current?.closest('dialog');
    if (!dialog) return;
    dialog.querySelector<HTMLElement>('button')?.focus();
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== 'Tab' || event.defaultPrevented) return;
      // A dialog opened from a panel (a sign-in, a confirmation, a select's list) keeps the key.
      if ((event.target as Element | null)?.closest?.('dialog') !== dialog) return;
      const target = nextFocus(focusCandidates(dialog), document.activeElement, event.shiftKey);
      if (!target) return;
      event.preventDefault();
      target.focus();
    };
    dialog.addEventListener('keydown', onKey);
    return () => dialog.removeEventListener('keydown', onKey);
  }, []);

  const choose = (id: SectionId) => {
    setQuery('');
    setSection(id);
  };
  const results = searchSections(sections, query);
  const current = sections.find((s) => s.id === section);
  const searching = query.trim() !== '';

  return (
    <RuntimeDialog title={texts.title} closeLabel={texts.close} onClose={onClose} class="settings-window">
      <div class="settings-layout" ref={frame}>
        {/* Across the window, above the tree and the pane: its placeholder is whole at every size. */}
        <SearchField class="settings-search" label={texts.search} placeholder={texts.searchPlaceholder} value={query} onSearch={setQuery} />
        <nav class="settings-nav" aria-label={texts.title}>
          <div class="settings-tree">
          {kGroups.map((group) => {
            const open = expanded.has(group.id);
            const holdsCurrent = group.sections.some((s) => s.id === section);
            return (
              <div key={group.id} class="settings-group-block">
                <button
                  type="button"
                  class={`settings-group-toggle${holdsCurrent ? ' current' : ''}`}
                  aria-expanded={open}
                  aria-controls={`settings-branch-${group.id}`}
                  data-group={group.id}
                  aria-current={holdsCurrent ? 'true' : undefined}
                  onClick={() =>
                    setExpanded((now) => {
                      const next = new Set(now);
                      if (next.has(group.id)) next.delete(group.id);
                      else next.add(group.id);
                      return next;
                    })
                  }
                >
                  <span class="settings-group-icon">
                    <SettingsIcon name={group.icon} size={16} />
                  </span>
                  <span class="settings-group-label">{groupLabel(group.id, language)}</span>
                  <span class={`settings-chevron${open ? ' open' : ''}`}>
                    <SettingsIcon name="chevron" size={14} />
                  </span>
                </button>
                <Branch id={group.id} open={open}>
                  {group.sections.map((entry) => (
                    <button
                      key={entry.id}
                      type="button"
                      class={`settings-section-button${entry.id === section ? ' active' : ''}`}
                      data-section={entry.id}
                      aria-current={entry.id === section ? 'page' : undefined}
                      onClick={() => choose(entry.id)}
                    >
                      {texts[entry.id]}
                    </button>
                  ))}
                </Branch>
              </div>
            );
          })}
          </div>
        </nav>
        <div class="settings-content" ref={pane}>
          {searching ? (
            results.length === 0 ? (
              <p class="settings-empty" role="status">
                {texts.noResults}
              </p>
            ) : (
              <div class="settings-results">
                {results.map((result) => (
                  <button key={result.id} type="button" class="settings-result" data-result={result.id} onClick={() => choose(result.id)}>
                    <SettingsIcon name={result.icon} size={18} />
                    <span>
                      <strong>{result.label}</strong>
                      <small>
                        {result.groupLabel} · {result.description}
                      </small>
                    </span>
                  </button>
                ))}
              </div>
            )
          ) : (
            current && (
              <div class="settings-page" key={section} data-panel={section}>
                <div class="settings-breadcrumb">
                  <span>{current.groupLabel}</span>
                  <SettingsIcon name="chevronRight" size={12} />
                  <strong>{current.label}</strong>
                </div>
                <p class="settings-description">{current.description}</p>
                <Panel section={section} presenceStatus={presenceStatus} />
              </div>
            )
          )}
        </div>
      </div>
    </RuntimeDialog>
  );
}
