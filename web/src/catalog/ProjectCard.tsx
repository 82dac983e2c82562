// A catalogue project as a card: icon and title open it, the tag row or chips say what it is, and
// the install button follows the project's install task in the live task list. Discover, Home, the
// Library's preview and the content manager's browse mode all draw this one card.
import type { ComponentChildren } from 'preact';
import { useState } from 'preact/hooks';

import { useLiveTasks } from '../bridge/BackendProvider';
import { providerRegistry } from '../bridge/providers';
import { RemoteImage } from '../rich/RemoteImage';
import { categoryKeys, loaderLabels } from '../texts/catalog';
import type { DiscoverTexts } from '../texts/discover';
import { localeOf, tagLabel, type Language, type Lookup } from '../texts/texts';
import { useLanguage } from '../texts/language';
import type { VisualSettings } from '../appearance/visual_settings';
import { cardInstallState, projectTags, visibleTags } from './catalog_logic';
import { projectIdOf, providerLabel, providerOf, type CatalogProject } from './client';

export type CatalogAppearance = Pick<
  VisualSettings,
  'catalogLayout' | 'catalogDensity' | 'catalogDescription' | 'catalogAuthor' | 'catalogStats' | 'catalogTagLimit'
>;

export const compactNumber = (value: unknown, language: Language) =>
  new Intl.NumberFormat(localeOf(language), { notation: 'compact', maximumFractionDigits: 1 }).format(Number(value ?? 0) || 0);

export const shortDate = (value: unknown, language: Language) => {
  const date = new Date(String(value ?? ''));
  return Number.isNaN(date.getTime()) ? '' : date.toLocaleDateString(localeOf(language), { year: 'numeric', month: 'short', day: 'numeric' });
};

// A category chip: a loader by its own name, a known category in the interface language, else the id.
export const chipLabel = (id: string, t: Lookup) =>
  Object.hasOwn(loaderLabels, id.toLowerCase()) ? loaderLabels[id.toLowerCase()] : Object.hasOwn(categoryKeys, id) ? t(categoryKeys[id]) : id;

function TagRow({ project, limit, texts, t }: { project: CatalogProject; limit: number; texts: DiscoverTexts; t: Lookup }) {
  const [expanded, setExpanded] = useState(false);
  const language = useLanguage();
  const { client, server, tags } = projectTags(project);
  const all = [
    ...(client ? [{ key: 'side-client', label: texts.client, class: 'tag side-tag' }] : []),
    ...(server ? [{ key: 'side-server', label: texts.serverSide, class: 'tag side-tag' }] : []),
    ...tags.map((tag) => ({
      key: tag.id,
      label: tag.loader ? loaderLabels[tag.id] : tagLabel(tag.id, language),
      class: tag.loader ? `tag loader-label loader-${tag.id}` : 'tag',
    })),
  ];
  const { shown, hidden } = visibleTags(all, limit, expanded);
  if (all.length === 0) return null;
  return (
    <div class="tag-row">
      {shown.map((tag) => (
        <span key={tag.key} class={tag.class}>
          {tag.label}
        </span>
      ))}
      {hidden > 0 && (
        <button type="button" class="tag tag-more" aria-label={expanded ? texts.collapseTags : texts.showTags} aria-expanded={expanded} onClick={() => setExpanded(!expanded)}>
          {expanded ? '−' : `+${hidden}`}
        </button>
      )}
    </div>
  );
}

interface CardBase {
  project: CatalogProject;
  type: string;
  installed: boolean;
  onOpen: (project: CatalogProject) => void;
  onInstall: (project: CatalogProject) => void;
  texts: DiscoverTexts;
  t: Lookup;
}

// The selection box a card carries in the content manager's browse mode, for its basket.
export interface CardSelection {
  checked: boolean;
  label: string;
  disabled: boolean;
  onToggle: () => void;
}

export interface ProjectCardProps extends CardBase {
  appearance?: CatalogAppearance;
  // The caller disables installation (the install button is then disabled).
  disabled?: boolean;
  // A remembered modpack in the Library's preview: no statistics, no install button, no provider.
  library?: boolean;
  // How well the project suits an instance, as the first chip.
  compatibility?: { text: string; incompatible: boolean };
  selection?: CardSelection;
  // Nothing on the card can be pressed (an operation of the instance runs).
  locked?: boolean;
  // Shown in place of a missing icon.
  fallbackIcon?: ComponentChildren;
}

export function ProjectCard({
  project,
  type,
  installed,
  onOpen,
  onInstall,
  appearance,
  disabled,
  library = false,
  compatibility,
  selection,
  locked = false,
  fallbackIcon,
  texts,
  t,
}: ProjectCardProps) {
  const language = useLanguage();
  const tasks = useLiveTasks();
  const provider = providerOf(project);
  const id = projectIdOf(project);
  const state = cardInstallState(tasks, project, type, disabled);
  const catalog = appearance !== undefined;
  const title = String(project.title ?? id);
  const open = () => onOpen({ ...project, project_id: id, provider });
  const showDescription = !catalog || appearance.catalogDescription;
  const stats = !library && (!catalog || appearance.catalogStats);
  const installable = !library && (type === 'modpack' || type === 'mod' || selection !== undefined);
  const available = providerRegistry.isProviderAvailable(provider);
  const running = state.task !== null;
  const label = installed ? texts.installed : running ? (state.percent !== null ? `${texts.installing} · ${state.percent}%` : texts.installing) : texts.install;
  const icon = typeof project.icon_url === 'string' && project.icon_url ? project.icon_url : null;
  const extra = `${catalog ? ' catalog-project-card' : ''}${selection?.checked ? ' project-selected' : ''}`;
  return (
    <article
      class={`project-card compact-project-card surface-card${extra}`}
      data-project-id={`${provider}:${id}`}
      data-task-id={state.task?.id}
    >
      <header class="project-card-head">
        <button type="button" class="project-icon" aria-label={`${texts.viewProject}: ${title}`} disabled={locked} onClick={open}>
          {icon === null && fallbackIcon !== undefined ? fallbackIcon : <RemoteImage src={icon} alt="" />}
        </button>
        <div class="project-card-titles">
          {!catalog && <span class="project-type">{texts[type as keyof DiscoverTexts] ?? type}</span>}
          <button type="button" class="project-title" disabled={locked} onClick={open}>
            {title}
          </button>
          {catalog && appearance.catalogAuthor && project.author && (
            <span class="project-author">
              {texts.by}
              {project.author}
            </span>
          )}
        </div>
        {selection && (
          <input
            type="checkbox"
            class="project-select"
            aria-label={selection.label}
            checked={selection.checked}
            disabled={selection.disabled}
            onChange={selection.onToggle}
          />
        )}
      </header>
      <div class="project-card-body">
        {showDescription && <p class="project-description">{project.description || texts.noDescription}</p>}
        {catalog ? (
          <TagRow project={project} limit={appearance.catalogTagLimit} texts={texts} t={t} />
        ) : (
          <div class="tag-row">
            {compatibility && <span class={`tag compatibility-tag${compatibility.incompatible ? ' incompatible' : ''}`}>{compatibility.text}</span>}
            <span class="tag">{project.versions?.at(-1) ?? 'Minecraft'}</span>
            {(project.categories ?? []).slice(0, 2).map((id) => (
              <span key={id} class="tag">
                {chipLabel(id, t)}
              </span>
            ))}
          </div>
        )}
      </div>
      <footer class="project-card-foot">
        {stats && (
          <span class="project-stat" data-tooltip={texts.downloadsTip}>
            ↓ {compactNumber(project.downloads, language)}
          </span>
        )}
        {catalog && stats && (
          <>
            <span class="project-stat" data-tooltip={texts.follows}>
              ♥ {compactNumber(project.follows ?? project.followers, language)}
            </span>
            <span class="project-stat" title={texts.updated}>
              {shortDate(project.date_modified, language)}
            </span>
          </>
        )}
        {!library && <span class="provider-label">{providerLabel(provider)}</span>}
        <span class="project-card-actions">
          <button type="button" class="quiet-button project-open" disabled={locked} onClick={open}>
            {texts.viewProject}
          </button>
          {installable && (
            <button
              type="button"
              class="primary-button project-install"
              disabled={locked || installed || running || state.blocked || project.download_allowed === false || !available}
              onClick={() => onInstall({ ...project, project_id: id, provider, project_type: project.project_type ?? type })}
            >
              {running && <span class="spinner" aria-hidden="true" />}
              {label}
            </button>
          )}
        </span>
      </footer>
    </article>
  );
}
