// The bars above the content manager's views: the heading with the provider select, the kind bar,
// the action row and the search bar shared by both modes.
import { useMemo } from 'preact/hooks';

import { useBackend } from '../../../bridge/BackendProvider';
import { providerRegistry } from '../../../bridge/providers';
import { openInstanceFolder } from '../../../bridge/commands/instances';
import { GlassSelect } from '../../../ui/GlassSelect';
import { Icon } from '../../../ui/icons';
import type { ContentTexts } from '../../../texts/content';
import { useStore } from '../../../ui/store';
import { kindCount, kindFolder, kKinds, type ContentInstance, type Filter, type Item } from './content_logic';
import { ContentIcon, KindIcon } from '../../../ui/icons';
import type { ContentView } from './useContentView';
import { SearchField } from '../../../ui/SearchField';

const ignore = () => {};

export function ContentHeader(props: {
  texts: ContentTexts;
  instanceName: string;
  provider: string;
  disabled: boolean;
  onProvider: (provider: string) => void;
}) {
  const { texts } = props;
  return (
    <header class="content-header">
      <h3>
        {texts.content} — {props.instanceName}
      </h3>
      <ProviderSelect texts={texts} value={props.provider} disabled={props.disabled} onChange={props.onProvider} />
    </header>
  );
}

function ProviderSelect({ texts, value, disabled, onChange }: { texts: ContentTexts; value: string; disabled: boolean; onChange: (provider: string) => void }) {
  useStore(providerRegistry);
  const options = useMemo(() => Object.entries(providerRegistry.providers), [providerRegistry.providers.curseforge.status]);
  return (
    <GlassSelect ariaLabel={texts.provider} value={value} disabled={disabled} onChange={(e) => onChange((e.target as HTMLSelectElement).value)}>
      {options.map(([name, entry]) => (
        <option key={name} value={name}>
          {entry.name}
          {entry.status === 'available' ? '' : texts.unavailableSuffix}
        </option>
      ))}
    </GlassSelect>
  );
}

export function KindBar({ texts, view, items, disabled }: { texts: ContentTexts; view: ContentView; items: readonly Item[]; disabled: boolean }) {
  return (
    <div class="content-types" role="group" aria-label={texts.content}>
      {kKinds.map((k) => (
        <button key={k} type="button" class="choice-button" aria-pressed={view.kind === k} disabled={disabled} onClick={() => view.chooseKind(k)}>
          <KindIcon kind={k} size={15} />
          <span>{texts[k]}</span>
          <span class="content-type-count" aria-hidden="true">
            {kindCount(items, k)}
          </span>
        </button>
      ))}
    </div>
  );
}

// Switching the mode, adding files, reading the inventory again and opening the kind's folder.
export function ContentActions(props: {
  texts: ContentTexts;
  instance: ContentInstance;
  view: ContentView;
  disabled: boolean;
  onFromFile: () => void;
  onRescan: () => void;
}) {
  const { texts, instance, view, disabled } = props;
  const { run } = useBackend();
  return (
    <div class="content-actions">
      <button type="button" class="quiet-button content-mode" disabled={disabled} onClick={() => view.switchMode(view.mode === 'installed' ? 'browse' : 'installed')}>
        <ContentIcon name="plus" size={15} />
        {view.mode === 'installed' ? texts.browse : texts.installed}
      </button>
      <button type="button" class="quiet-button content-from-file" disabled={disabled} onClick={props.onFromFile}>
        <ContentIcon name="upload" size={15} />
        {texts.fromFile}
      </button>
      <button type="button" class="quiet-button content-rescan" disabled={disabled} onClick={props.onRescan}>
        <Icon name="update" size={15} />
        {texts.rescan}
      </button>
      <button
        type="button"
        class="quiet-button content-folder"
        onClick={() => openInstanceFolder(run, { id: instance.id, folder: kindFolder[view.kind] }).catch(ignore)}
      >
        <ContentIcon name="folder" size={15} />
        {texts.folder}
      </button>
    </div>
  );
}

// The search field with the browse sort beside it, or the installed view's filter.
export function ContentSearchBar({ texts, view }: { texts: ContentTexts; view: ContentView }) {
  return (
    <div class="content-search">
      <ContentIcon name="search" size={16} />
      <SearchField class="compact-field" label={texts.search} value={view.query} onSearch={(text) => view.search(text)} />
      {view.mode === 'browse' ? (
        <GlassSelect ariaLabel={texts.sort} value={view.sort} onChange={(e) => view.chooseSort((e.target as HTMLSelectElement).value)}>
          {(['relevance', 'downloads', 'updated', 'newest'] as const).map((key) => (
            <option key={key} value={key}>
              {texts[key]}
            </option>
          ))}
        </GlassSelect>
      ) : (
        <GlassSelect ariaLabel={texts.all} value={view.filter} onChange={(e) => view.setFilter((e.target as HTMLSelectElement).value as Filter)}>
          {(['all', 'enabled', 'disabled', 'updates'] as const).map((key) => (
            <option key={key} value={key}>
              {texts[key]}
            </option>
          ))}
        </GlassSelect>
      )}
    </div>
  );
}
