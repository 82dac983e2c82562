// The Library outside the application window: the modpacks remembered in this browser, read-only;
// a card opens its project page.
import { useState } from 'preact/hooks';

import { EmptyState } from '../../ui/small';
import type { CatalogProject } from '../../catalog/client';
import { ProjectCard } from '../../catalog/ProjectCard';
import { discoverTexts } from '../../texts/discover';
import type { Lookup } from '../../texts/texts';
import { libraryTexts } from '../../texts/library';
import { useTexts } from '../../texts/language';
import { matchingPacks, rememberedPacks } from './library_logic';
import './library.css';
import { SearchField } from '../../ui/SearchField';

const storage = () => (typeof localStorage === 'undefined' ? null : localStorage);

export function LibraryPreview({
  onExplore,
  onOpen,
  t,
}: {
  onExplore: () => void;
  onOpen: (project: CatalogProject) => void;
  t: Lookup;
}) {
  const texts = useTexts(libraryTexts);
  const cardTexts = useTexts(discoverTexts);
  const [packs] = useState(() => rememberedPacks(storage()));
  const [search, setSearch] = useState('');
  const shown = matchingPacks(packs, search);
  const explore = (
    <button type="button" class="primary-button" onClick={onExplore}>
      {texts.explore}
    </button>
  );
  return (
    <section class="page page-library library-preview" data-page="library">
      {packs.length > 0 && (
        <>
          <div class="library-head">
            <h2>
              {texts.previewTitle} <small>{packs.length} {texts.installedInstances.toLowerCase()}</small>
            </h2>
          </div>
          <div class="library-toolbar">
            <SearchField class="library-search compact-field" label={texts.searchLibrary} value={search} onSearch={setSearch} />
            <div class="instance-tabs" role="tablist">
              <button type="button" role="tab" aria-selected="true" class="choice-button">
                {texts.allInstances}
              </button>
              <button type="button" role="tab" aria-selected="false" class="choice-button" disabled data-tooltip={texts.notYet}>
                {texts.favorites}
              </button>
            </div>
          </div>
        </>
      )}
      {shown.length === 0 ? (
        <EmptyState className="library-empty" title={texts.nextAdventure} description={texts.nextAdventureSub} action={explore} />
      ) : (
        <div class="project-grid library-grid">
          {shown.map((pack, index) => (
            <ProjectCard
              key={`${pack.provider ?? 'modrinth'}-${pack.project_id ?? index}`}
              project={pack as CatalogProject}
              type="modpack"
              installed
              library
              onOpen={onOpen}
              onInstall={() => {}}
              texts={cardTexts}
              t={t}
            />
          ))}
        </div>
      )}
    </section>
  );
}
