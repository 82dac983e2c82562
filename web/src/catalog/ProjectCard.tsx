// A catalogue project as a card: icon and title open it, the tag row or chips say what it is, and
// the install button follows the project's install task in the live task list.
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

// The root every card shares: the project it stands for, as provider and id.
function CardRoot(props: { provider: string; id: string; extra: string; taskId?: string; children: ComponentChildren }) {
  return (
    <article class={`project-card compact-project-card${props.extra}`} data-project-id={`${props.provider}:${props.id}`} data-task-id={props.taskId}>
      {props.children}
    </article>
  );
}

interface CardBase {
  project: CatalogProject;
  type: string;
  installed: boolean;
  onOpen: (project: CatalogProject) => void;
}

interface CatalogCardProps extends CardBase {
  pick?: undefined;
  onInstall: (project: CatalogProject) => void;
  appearance?: CatalogAppearance;
  disabled?: boolean;
  // A remembered modpack in the Library's preview: no statistics, no install button, no provider.
  library?: boolean;
  texts: DiscoverTexts;
  t: Lookup;
}

// The content manager's form of the card: a selection box for its basket, the project's
// compatibility with the instance, and an add button that, like the title, opens the project.
export interface CardPick {
  compatibility: string;
  selected: boolean;
  selectLabel: string;
  selectDisabled: boolean;
  onSelect: () => void;
  openDisabled: boolean;
  installDisabled: boolean;
  labels: { add: string; installed: string };
  // Shown in place of a missing icon.
  fallbackIcon: ComponentChildren;
}

interface PickCardProps extends CardBase {
  pick: CardPick;
}

export type ProjectCardProps = CatalogCardProps | PickCardProps;

export function ProjectCard(props: ProjectCardProps) {
  return props.pick ? <PickCard {...props} /> : <CatalogCard {...props} />;
}

function PickCard({ project, installed, onOpen, pick }: PickCardProps) {
  const provider = providerOf(project);
  const id = projectIdOf(project);
  const icon = typeof project.icon_url === 'string' ? project.icon_url : null;
  const description = typeof project.description === 'string' ? project.description : '';
  const open = () => onOpen(project);
  return (
    <CardRoot provider={provider} id={id} extra={pick.selected ? ' project-selected' : ''}>
      <label class="content-card-select">
        <input type="checkbox" aria-label={pick.selectLabel} checked={pick.selected} disabled={pick.selectDisabled} onChange={pick.onSelect} />
      </label>
      <button type="button" class="content-card-open" disabled={pick.openDisabled} onClick={open}>
        <span class="content-card-icon" aria-hidden="true">
          {icon ? <RemoteImage src={icon} alt="" /> : pick.fallbackIcon}
        </span>
        <span class="content-card-text">
          <strong>{project.title}</strong>
          {description && <small>{description}</small>}
        </span>
      </button>
      <div class="content-card-foot">
        <span class="chip">{pick.compatibility}</span>
        <button type="button" class="quiet-button content-card-add" disabled={installed || pick.installDisabled} onClick={open}>
          {installed ? pick.labels.installed : pick.labels.add}
        </button>
      </div>
    </CardRoot>
  );
}

function CatalogCard({ project, type, installed, onOpen, onInstall, appearance, disabled, library = false, texts, t }: CatalogCardProps) {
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
  const installable = !library && (type === 'modpack' || type === 'mod');
  const available = providerRegistry.isProviderAvailable(provider);
  const running = state.task !== null;
  const label = installed ? texts.installed : running ? (state.percent !== null ? `${texts.installing} · ${state.percent}%` : texts.installing) : texts.install;
  return (
    <CardRoot provider={provider} id={id} extra={` surface-card${catalog ? ' catalog-project-card' : ''}`} taskId={state.task?.id}>
      <header class="project-card-head">
        <button type="button" class="project-icon" aria-label={`${texts.viewProject}: ${title}`} onClick={open}>
          <RemoteImage src={project.icon_url} alt="" />
        </button>
        <div class="project-card-titles">
          {!catalog && <span class="project-type">{texts[type as keyof DiscoverTexts] ?? type}</span>}
          <button type="button" class="project-title" onClick={open}>
            {title}
          </button>
          {catalog && appearance.catalogAuthor && project.author && (
            <span class="project-author">
              {texts.by}
              {project.author}
            </span>
          )}
        </div>
      </header>
      <div class="project-card-body">
        {showDescription && <p class="project-description">{project.description || texts.noDescription}</p>}
        {catalog ? (
          <TagRow project={project} limit={appearance.catalogTagLimit} texts={texts} t={t} />
        ) : (
          <div class="tag-row">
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
          <button type="button" class="quiet-button project-open" onClick={open}>
            {texts.viewProject}
          </button>
          {installable && (
            <button
              type="button"
              class="primary-button project-install"
              disabled={installed || running || state.blocked || project.download_allowed === false || !available}
              onClick={() => onInstall({ ...project, project_id: id, provider, project_type: project.project_type ?? type })}
            >
              {running && <span class="spinner" aria-hidden="true" />}
              {label}
            </button>
          )}
        </span>
      </footer>
    </CardRoot>
  );
}
