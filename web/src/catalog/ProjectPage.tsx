// The project page: hero, the version to install (modpacks) or the provider's page, the description,
// versions with their changelogs, the gallery and the side facts.
import { useEffect, useState } from 'preact/hooks';

import { useLiveTasks } from '../bridge/BackendProvider';
import { providerRegistry } from '../bridge/providers';
import { GlassSelect } from '../ui/GlassSelect';
import { openExternally } from '../rich/links';
import { RemoteImage } from '../rich/RemoteImage';
import { RichText } from '../rich/RichText';
import type { DiscoverTexts } from '../texts/discover';
import { localeOf, type Lookup } from '../texts/texts';
import { useLanguage } from '../texts/language';
import { cardInstallState, installableVersions, isManualDownload, loaderLabel } from './catalog_logic';
import { projectIdOf, providerLabel, providerOf, projectWebPage, type CatalogVersion } from './client';
import type { CatalogFlow, OpenProject } from './flow';
import { chipLabel, shortDate } from './ProjectCard';

type Tab = 'overview' | 'versions' | 'gallery';

interface GalleryImage {
  url?: string;
  title?: string;
  featured?: boolean;
}

// A project's description in the format its provider writes it in: HTML from CurseForge, Markdown
// from Modrinth.
export function ProjectBody({ body, format }: { body: string; format: unknown }) {
  return <RichText source={body} format={format === 'html' ? 'html' : 'markdown'} />;
}

function versionLine(version: CatalogVersion): string {
  return [version.version_number ?? version.name ?? version.id, (version.game_versions ?? []).join(', '), (version.loaders ?? []).map(loaderLabel).join(', ')].join(' · ');
}

export function ProjectPage({ open, flow, texts, t }: { open: OpenProject; flow: CatalogFlow; texts: DiscoverTexts; t: Lookup }) {
  const { project, versions, selected } = open;
  const language = useLanguage();
  const [tab, setTab] = useState<Tab>('overview');
  const tasks = useLiveTasks();
  const provider = providerOf(project);
  const id = projectIdOf(project);
  const type = project.project_type ?? 'modpack';
  const available = providerRegistry.isProviderAvailable(provider);
  const installed = flow.installed(id, provider);
  const state = cardInstallState(tasks, project, type);
  const installable = installableVersions(project, versions);
  const gallery = (Array.isArray(project.gallery) ? (project.gallery as GalleryImage[]) : []).filter((image) => typeof image.url === 'string' && image.url);
  const backdrop = gallery.find((image) => image.featured)?.url ?? gallery[0]?.url ?? project.icon_url;
  const number = new Intl.NumberFormat(localeOf(language));
  const title = String(project.title ?? id);
  const gameVersions = (project.game_versions ?? []).slice(-6);
  const categories = Array.isArray(project.categories) ? project.categories : null;
  const running = state.task !== null;
  const blocked = state.blocked || running;

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== 'Escape' || event.defaultPrevented) return;
      // The layers above the page go first: dialogs, popovers, the filter panel and the error toast.
      if (document.querySelector('dialog[open], :popover-open, .filter-panel, .error-toast')) return;
      flow.closeProject();
    };
    document.addEventListener('keydown', onKey);
    return () => document.removeEventListener('keydown', onKey);
  }, [flow.closeProject]);

  const installLabel = running ? (state.percent !== null ? `${texts.installing} · ${state.percent}%` : texts.installing) : texts.install;

  return (
    <section class="detail-page" data-project-id={`${provider}:${id}`}>
      <button type="button" class="quiet-button detail-back" onClick={flow.closeProject}>
        ← {texts.back}
      </button>
      <header class="detail-hero surface-card">
        {backdrop && (
          <span class="detail-backdrop" aria-hidden="true">
            <RemoteImage src={backdrop} alt="" />
          </span>
        )}
        <span class="detail-icon">
          <RemoteImage src={project.icon_url} alt="" />
        </span>
        <div class="detail-heading">
          <span class="project-type">{texts[type as keyof DiscoverTexts] ?? type}</span>
          <h2>{title}</h2>
          <p>{project.description}</p>
          <p class="detail-stats">
            <span>
              {texts.downloadsTip}: {number.format(Number(project.downloads ?? 0))}
            </span>
            <span>
              {texts.followers}: {number.format(Number(project.followers ?? project.follows ?? 0))}
            </span>
            <span class="provider-label">{providerLabel(provider)}</span>
          </p>
        </div>
      </header>
      <div class="detail-actions">
        {type === 'modpack' ? (
          installed ? (
            <button type="button" class="primary-button" onClick={() => flow.goLibrary()}>
              {texts.openInLibrary}
            </button>
          ) : (
            <>
              <label class="settings-field detail-version">
                <span>{texts.versionToInstall}</span>
                <GlassSelect ariaLabel={texts.versionToInstall} value={selected ?? ''} onChange={(e) => flow.selectVersion((e.currentTarget as HTMLSelectElement).value)}>
                  <option value="">{texts.selectVersion}</option>
                  {installable.map((version) => (
                    <option key={version.id} value={version.id}>
                      {versionLine(version)}
                    </option>
                  ))}
                </GlassSelect>
              </label>
              <button
                type="button"
                class="primary-button detail-install"
                disabled={blocked || !available || project.download_allowed === false || !selected || !installable.some((v) => v.id === selected)}
                onClick={() => flow.install(project, selected)}
              >
                {running && <span class="spinner" aria-hidden="true" />}
                {installLabel}
              </button>
            </>
          )
        ) : (
          <>
            <button type="button" class="quiet-button detail-web" onClick={() => openExternally(projectWebPage(project))}>
              {texts.viewOn}
              {providerLabel(provider)}
            </button>
            {type === 'mod' && (
              <button
                type="button"
                class="primary-button detail-install"
                disabled={state.blocked || project.download_allowed === false || !available}
                onClick={() => flow.install(project)}
              >
                {texts.install}
              </button>
            )}
          </>
        )}
        {installable.length === 0 && <p class="settings-note">{texts.noDownloadable}</p>}
      </div>
      <div class="detail-body">
        <div class="detail-main">
          <div class="type-tabs" role="tablist">
            {(['overview', 'versions', 'gallery'] as const).map((name) => (
              <button key={name} type="button" role="tab" class={`choice-button${tab === name ? ' selected' : ''}`} aria-selected={tab === name} onClick={() => setTab(name)}>
                {name === 'overview' ? texts.overview : name === 'versions' ? `${texts.versions} · ${versions.length}` : `${texts.gallery} · ${gallery.length}`}
              </button>
            ))}
          </div>
          <div class="detail-tab" key={tab}>
            {tab === 'overview' &&
              (typeof project.body === 'string' && project.body.trim() !== '' ? (
                <ProjectBody body={project.body} format={project.body_format} />
              ) : (
                <p class="settings-note">{texts.noDescription}</p>
              ))}
            {tab === 'gallery' &&
              (gallery.length === 0 ? (
                <p class="settings-note">{texts.noGallery}</p>
              ) : (
                <div class="detail-gallery">
                  {gallery.map((image) => (
                    <RemoteImage key={image.url} src={image.url} alt={image.title ?? ''} />
                  ))}
                </div>
              ))}
            {tab === 'versions' && (
              <div class="detail-versions">
                {versions.map((version) => (
                  <details key={version.id} class="disclosure detail-version-entry">
                    <summary>
                      <strong>{version.version_number ?? version.name}</strong>
                      <span>
                        {(version.files ?? []).map((file) => file.filename).join(' · ')}
                        {isManualDownload(version) ? texts.manualDownload : ''}
                      </span>
                      <span>{(version.game_versions ?? []).join(' · ')}</span>
                      <span>{shortDate(version.date_published, language)}</span>
                    </summary>
                    {version.changelog ? <RichText source={version.changelog} format="markdown" /> : <p class="settings-note">{texts.noDescription}</p>}
                  </details>
                ))}
              </div>
            )}
          </div>
        </div>
        <aside class="detail-facts surface-card">
          <dl>
            <dt>{texts.updatedFact}</dt>
            <dd>{shortDate(project.updated ?? project.date_modified, language) || '—'}</dd>
            <dt>{texts.minecraftVersion}</dt>
            <dd>{gameVersions.length > 0 ? gameVersions.join(' · ') : texts.any}</dd>
            <dt>{texts.category}</dt>
            <dd class="tag-row">
              {categories === null ? texts.any : categories.map((c) => <span key={c} class="tag">{chipLabel(String(c), t)}</span>)}
            </dd>
          </dl>
          {typeof project.source_url === 'string' && project.source_url && (
            <button type="button" class="link-button" onClick={() => openExternally(project.source_url as string)}>
              {texts.sourceCode}
            </button>
          )}
        </aside>
      </div>
    </section>
  );
}
