// The notices above the content manager's views: a missing shader loader, the world data packs go
// to, and the hint after a crash that followed recent changes.
import type { JSX } from 'preact';

import { useBackend } from '../../../bridge/BackendProvider';
import { openInstanceFolder } from '../../../bridge/commands/instances';
import { GlassSelect } from '../../../ui/GlassSelect';
import type { ContentTexts } from '../../../texts/content';
import { hasShaderSupport, type Change, type ContentInstance, type Item } from './content_logic';
import type { ContentChanges } from './useContentChanges';
import type { ContentView } from './useContentView';

const ignore = () => {};

export function WorldSelect({ texts, world, worlds, onChange }: { texts: ContentTexts; world: string; worlds: readonly { name: string }[]; onChange: (world: string) => void }) {
  return (
    <label class="content-world">
      <span>{texts.world}</span>
      <GlassSelect ariaLabel={texts.world} value={world} onChange={(e) => onChange((e.target as HTMLSelectElement).value)}>
        <option value="">{texts.chooseWorld}</option>
        {worlds.map((w) => (
          <option key={w.name} value={w.name}>
            {w.name}
          </option>
        ))}
      </GlassSelect>
    </label>
  );
}

export function ContentNotices(props: {
  texts: ContentTexts;
  instance: ContentInstance;
  view: ContentView;
  items: readonly Item[];
  hasWorlds: boolean;
  worldSelect: JSX.Element;
  recent: readonly Change[];
  additions: readonly string[];
  canRollback: boolean;
  changeLocked: boolean;
  changes: ContentChanges;
}) {
  const { texts, instance, view, recent, changeLocked } = props;
  const { run } = useBackend();
  return (
    <>
      {view.kind === 'shader' && !hasShaderSupport(props.items) && (
        <div class="content-notice content-shader-notice">
          <p>{texts.shaderSupport}</p>
          <button type="button" class="quiet-button" onClick={() => view.findShaderSupport(instance.loader)}>
            {texts.findSupport}
          </button>
        </div>
      )}
      {view.kind === 'datapack' && (
        <div class="content-notice content-world-notice">
          {props.worldSelect}
          {!props.hasWorlds && <small>{texts.noWorlds}</small>}
        </div>
      )}
      {instance.status === 'crashed' && recent.length > 0 && (
        <div class="content-notice content-crash" role="alert">
          <p>{texts.crashHint}</p>
          <p class="content-crash-names">{recent.slice(-3).flatMap((c) => c.names).join(', ')}</p>
          <div class="content-notice-actions">
            <button type="button" class="quiet-button" disabled={changeLocked || props.additions.length === 0} onClick={() => props.changes.ask('disableRecent')}>
              {texts.disableRecent}
            </button>
            <button type="button" class="quiet-button" disabled={changeLocked || !props.canRollback} onClick={() => props.changes.ask('rollback')}>
              {texts.rollback}
            </button>
            <button type="button" class="quiet-button" onClick={() => openInstanceFolder(run, { id: instance.id, folder: 'logs' }).catch(ignore)}>
              {texts.logs}
            </button>
          </div>
        </div>
      )}
    </>
  );
}
