// The content manager's installed view of one kind: the drop zone, the bulk bar, the list with a
// switch per item, the update and rollback controls, the pack update, and the history.
import type { Ref } from 'preact';

import { providerRegistry } from '../../../bridge/providers';
import { EmptyState, Switch } from '../../../ui/small';
import { Icon } from '../../../ui/icons';
import { RemoteImage } from '../../../rich/RemoteImage';
import type { ContentTexts } from '../../../texts/content';
import { useLanguage } from '../../../texts/language';
import {
  actionLabelKey,
  allVisibleSelected,
  historyShown,
  sourceLabel,
  stateLabel,
  updateTargets,
  visibleItems,
  type ContentInstance,
  type ContentState,
  type Item,
  type Kind,
} from './content_logic';
import { ContentIcon, KindIcon } from '../../../ui/icons';
import type { ContentChanges } from './useContentChanges';
import type { ContentInstall } from './useContentInstall';
import type { ContentView } from './useContentView';

const available = (name: string | null | undefined) => providerRegistry.isProviderAvailable(name || 'modrinth');

export function InstalledView(props: {
  texts: ContentTexts;
  instance: ContentInstance;
  state: ContentState;
  view: ContentView;
  changes: ContentChanges;
  install: ContentInstall;
  changeLocked: boolean;
  dropZone: Ref<HTMLDivElement>;
  dropHover: boolean;
}) {
  const { texts, instance, view, changes, install, changeLocked } = props;
  const language = useLanguage();
  const { items } = props.state;
  const { selection, setSelection } = view;
  const visible = visibleItems(items, view.kind, view.query, view.filter);
  const canRollback = props.state.snapshots.length > 0;
  const packManaged = instance.provider === 'modrinth' || instance.provider === 'curseforge';
  const nothingSelected = changeLocked || selection.size === 0;

  return (
    <div class="content-view content-installed-view">
      <div ref={props.dropZone} class={`content-dropzone${props.dropHover ? ' hover' : ''}`}>
        <ContentIcon name="upload" size={17} />
        <span>{texts.drop}</span>
        <small>{texts.fileNote}</small>
      </div>
      <div class="content-bulk">
        <label class="content-select-all">
          <input
            type="checkbox"
            checked={allVisibleSelected(visible, selection)}
            onChange={(e) => setSelection((e.currentTarget as HTMLInputElement).checked ? new Set(visible.map((i) => i.id)) : new Set())}
          />
          {texts.selectAll}
        </label>
        <span class="content-selected-count">
          {selection.size} {texts.selected}
        </span>
        <button type="button" class="quiet-button content-enable" disabled={nothingSelected} onClick={() => void changes.act([...selection], 'enable')}>
          {texts.enable}
        </button>
        <button type="button" class="quiet-button content-disable" disabled={nothingSelected} onClick={() => void changes.act([...selection], 'disable')}>
          {texts.disable}
        </button>
        <button type="button" class="quiet-button destructive content-remove" disabled={nothingSelected} onClick={changes.askRemove}>
          {texts.remove}
        </button>
      </div>
      {visible.length === 0 ? (
        <EmptyState className="content-empty" title={texts.empty} />
      ) : (
        <ul class="content-list">
          {visible.map((item) => (
            <ItemRow
              key={item.id}
              texts={texts}
              item={item}
              selected={selection.has(item.id)}
              onSelect={(on) => {
                const next = new Set(selection);
                if (on) next.add(item.id);
                else next.delete(item.id);
                setSelection(next);
              }}
              changeLocked={changeLocked}
              onUpdate={() => void install.updateItems(updateTargets([item], new Set(), available))}
              onSwitch={(on) => void changes.act([item.id], on ? 'enable' : 'disable')}
            />
          ))}
        </ul>
      )}
      <div class="content-controls">
        <button type="button" class="quiet-button content-check-updates" disabled={changeLocked} onClick={() => void install.checkUpdates()}>
          <Icon name="update" size={15} />
          {texts.checkUpdates}
        </button>
        <button
          type="button"
          class="quiet-button content-update-many"
          disabled={changeLocked || updateTargets(items, new Set(), available).length === 0}
          onClick={() => void install.updateItems(updateTargets(items, selection, available))}
        >
          {selection.size > 0 ? texts.update : texts.updateAll}
        </button>
        <button type="button" class="quiet-button content-rollback" disabled={changeLocked || !canRollback} onClick={() => changes.ask('rollback')}>
          {texts.rollback}
        </button>
      </div>
      {packManaged && (
        <div class="content-notice content-pack-update">
          <p>{texts.packUpdateNote}</p>
          <button type="button" class="quiet-button" disabled={changeLocked || !available(instance.provider)} onClick={() => void install.previewPackUpdate()}>
            {texts.updatePack}
          </button>
        </div>
      )}
      <details class="content-history">
        <summary>{texts.history}</summary>
        <ol>
          {historyShown(props.state.history).map((change, index) => (
            <li key={`${change.timestamp}-${index}`}>
              <span>
                {new Date(change.timestamp * 1000).toLocaleString(language)} · {texts[actionLabelKey(change.action)]}
              </span>
              <small>{change.names.join(', ')}</small>
            </li>
          ))}
        </ol>
      </details>
      <p class="settings-note content-snapshot-note">{texts.snapshotNote}</p>
    </div>
  );
}

function ItemRow(props: {
  texts: ContentTexts;
  item: Item;
  selected: boolean;
  onSelect: (on: boolean) => void;
  changeLocked: boolean;
  onUpdate: () => void;
  onSwitch: (on: boolean) => void;
}) {
  const { texts, item, changeLocked } = props;
  return (
    <li class={`content-item${item.enabled ? '' : ' disabled-item'}`} data-item-id={item.id}>
      <input
        type="checkbox"
        aria-label={item.name}
        checked={props.selected}
        onChange={(e) => props.onSelect((e.currentTarget as HTMLInputElement).checked)}
      />
      <span class="content-item-icon" aria-hidden="true">
        {item.icon ? <RemoteImage src={item.icon} alt="" /> : <KindIcon kind={item.kind as Kind} size={26} />}
      </span>
      <div class="content-item-text">
        <strong>{item.name}</strong>
        <span class="content-item-line">{[item.version, sourceLabel(item, texts), stateLabel(item, texts)].filter(Boolean).join(' · ')}</span>
        <small class="content-path">{item.path}</small>
      </div>
      <div class="content-item-actions">
        {item.update && (
          <button type="button" class="quiet-button content-item-update" disabled={changeLocked || !available(item.provider)} onClick={props.onUpdate}>
            {texts.update}
          </button>
        )}
        <Switch title={item.name} checked={item.enabled} disabled={changeLocked || !!item.missing} onChange={props.onSwitch} />
      </div>
    </li>
  );
}
