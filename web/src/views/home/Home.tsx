// Home: the banner with an invitation to explore, and the Continue row of the most recent instances
// (and the last server joined), each playable with one press and opened in the Library by another;
// outside the desktop window the row shows the modpacks this browser remembers.
import { useState } from 'preact/hooks';

import { useAppearance } from '../../appearance';
import type { CatalogProject } from '../../catalog/client';
import { readRemembered, type CatalogFlow } from '../../catalog/flow';
import { ProjectCard } from '../../catalog/ProjectCard';
import { discoverTexts } from '../../texts/discover';
import type { Lookup } from '../../texts/texts';
import { useBackend } from '../../bridge/BackendProvider';
import { EmptyState } from '../../ui/small';
import { Icon } from '../../ui/icons';
import { RemoteImage } from '../../rich/RemoteImage';
import { InstanceIcon, type IconedInstance } from '../../catalog/InstanceIcon';
import { loaderLabel } from '../../catalog/catalog_logic';
import { heroTexts, homeTexts } from '../../texts/home';
import { useTexts } from '../../texts/language';
import { HomeBanner } from '../../wallpapers/HomeBanner';
import { isDesktop } from '../../bridge/shell';
import { continueBusy, continueEntries, continueStatus, previewEntries, type ContinueEntry, type HomeInstance } from './home_logic';
import './home.css';
import '../../catalog/catalog.css';
import { launchInstance, stopInstance } from '../../bridge/commands/instances';

function ContinueCard({ entry, onOpen }: { entry: ContinueEntry; onOpen: () => void }) {
  const texts = useTexts(homeTexts);
  const { run, tasks } = useBackend();
  const { instance, server } = entry;
  const busy = continueBusy(instance, tasks);
  const status = continueStatus(instance, busy);
  const running = instance.status === 'running';
  const title = server ? `${texts.lastServer} · ${instance.last_server?.address || instance.name}` : instance.name;
  const version = `Minecraft ${instance.minecraft ?? ''} · ${loaderLabel(instance.loader)}`;
  const ownVersion = instance.version_name && instance.version_name !== instance.minecraft ? ` ${instance.version_name}` : '';
  return (
    <article class={`mini-card continuation-card surface-card${server ? ' last-server-card' : ''}`} data-instance-id={instance.id}>
      <button type="button" class="continue-open" aria-label={`${texts.openInLibrary} — ${title}`} onClick={onOpen}>
        <span class="continue-art" aria-hidden="true">
          <InstanceIcon instance={instance as IconedInstance} placeholder={<Icon name="library" size={22} />} />
        </span>
        <span class="continue-text">
          <strong>{title}</strong>
          <small>
            {server ? `${instance.name}${ownVersion} · ` : ''}
            {version}
          </small>
          {!server && instance.last_server?.address && (
            <small>
              {texts.server}: {instance.last_server.address}
            </small>
          )}
          {status && (
            <span class="continue-status" role="status">
              {texts[status]}
            </span>
          )}
        </span>
      </button>
      <button
        type="button"
        class="primary-button continue-play"
        disabled={busy || instance.status === 'stopping' || instance.status === 'unavailable'}
        onClick={() => (running ? stopInstance(run, { id: instance.id, force: false }) : launchInstance(run, { id: instance.id })).catch(() => {})}
      >
        {busy ? <span class="spinner" aria-hidden="true" /> : <Icon name={running ? 'close' : 'play'} size={15} />}
        {busy ? texts.preparing : running ? texts.stop : texts.play}
      </button>
    </article>
  );
}

// A remembered modpack of the preview form: no instance behind it, so nothing to play; the card
// opens the Library's preview.
function PreviewCard({ pack, onOpen }: { pack: CatalogProject; onOpen: () => void }) {
  const texts = useTexts(homeTexts);
  const title = String(pack.title ?? pack.project_id ?? '');
  const line = pack.description || String(pack.version_name ?? '');
  return (
    <article class="mini-card continuation-card surface-card">
      <button type="button" class="continue-open" aria-label={`${texts.openInLibrary} — ${title}`} onClick={onOpen}>
        <span class="continue-art" aria-hidden="true">
          <RemoteImage src={pack.icon_url} alt="" />
        </span>
        <span class="continue-text">
          <strong>{title}</strong>
          {line && <small>{line}</small>}
        </span>
      </button>
    </article>
  );
}

export function Home({
  go,
  openInLibrary,
  catalog,
  t,
}: {
  go: (page: 'discover' | 'library') => void;
  openInLibrary: (id: string) => void;
  catalog: CatalogFlow;
  t: Lookup;
}) {
  const texts = useTexts(homeTexts);
  const heroes = useTexts(heroTexts);
  const look = useAppearance();
  const { snapshot } = useBackend();
  const [hero] = useState(() => Math.floor(Math.random() * heroTexts.en.length));
  const [title, subtitle] = heroes[hero];
  const entries = isDesktop ? continueEntries((snapshot?.instances ?? []) as HomeInstance[]) : [];
  const preview = isDesktop ? [] : previewEntries(readRemembered());
  return (
    <section class="page page-home" data-page="home">
      {look.value.showHero && (
        <HomeBanner>
          <div class="hero-copy">
            <h2>{title}</h2>
            <p>{subtitle}</p>
            <button type="button" class="primary-button hero-explore" onClick={() => go('discover')}>
              {texts.explore}
            </button>
          </div>
        </HomeBanner>
      )}
      <section class="home-continue" aria-labelledby="home-continue-heading">
        <h2 id="home-continue-heading">{texts.continue}</h2>
        {entries.length === 0 && preview.length === 0 ? (
          <EmptyState
            title={texts.nothing}
            description={texts.nothingSub}
            action={
              <button type="button" class="primary-button" onClick={() => go('discover')}>
                {texts.explore}
              </button>
            }
          />
        ) : (
          <div class="continue-row">
            {entries.map((entry) => (
              <ContinueCard
                key={`${entry.server ? 'server' : 'card'}-${entry.instance.id}`}
                entry={entry}
                onOpen={() => openInLibrary(entry.instance.id)}
              />
            ))}
            {preview.map((pack, index) => (
              <PreviewCard key={`${pack.provider ?? 'modrinth'}-${pack.project_id ?? index}`} pack={pack} onOpen={() => go('library')} />
            ))}
          </div>
        )}
      </section>
      {look.value.showCommunity && <CommunityPicks catalog={catalog} t={t} onShowAll={() => go('discover')} />}
    </section>
  );
}

function CommunityPicks({ catalog, t, onShowAll }: { catalog: CatalogFlow; t: Lookup; onShowAll: () => void }) {
  const texts = useTexts(discoverTexts);
  const { hits, failed } = catalog.picks;
  return (
    <section class="home-community" aria-labelledby="home-community-heading">
      <div class="home-section-head">
        <div>
          <h2 id="home-community-heading">{texts.community}</h2>
          <p class="sub">{texts.communitySub}</p>
        </div>
        <button type="button" class="quiet-button" onClick={onShowAll}>
          {texts.showAll}
        </button>
      </div>
      {hits.length === 0 ? (
        <p class="community-status panel" role="status">
          {failed ? t('networkError') : texts.gettingReady}
        </p>
      ) : (
        <div class="project-grid community-grid">
          {hits.map((project) => (
            <ProjectCard
              key={String(project.project_id)}
              project={{ ...project, provider: 'modrinth' }}
              type="modpack"
              installed={catalog.installed(String(project.project_id ?? ''), 'modrinth')}
              onOpen={catalog.openProject}
              onInstall={catalog.install}
              texts={texts}
              t={t}
            />
          ))}
        </div>
      )}
    </section>
  );
}
