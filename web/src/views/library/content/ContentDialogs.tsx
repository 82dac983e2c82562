// The content manager's dialogs: confirming a removal, rollback or disabling of recent additions;
// reviewing an installation plan; the pack update; and the inspection of files from disk.
import type { JSX } from 'preact';

import { RuntimeDialog } from '../../../dialogs/RuntimeDialog';
import { InlineError } from '../../../errors/ErrorBlocks';
import type { ContentTexts } from '../../../texts/content';
import { ContentIcon } from '../../../ui/icons';
import { importAllowed, removalImpact, reviewOptional, reviewRows, type InspectedFile, type Item, type Plan, type PlannedRequest } from './content_logic';

// The dialogs' Cancel and confirming buttons; the confirming one is "Confirm" with the
// content-confirm class unless a dialog names its own.
function DialogActions(props: {
  texts: ContentTexts;
  onCancel: () => void;
  onConfirm: () => void;
  disabled: boolean;
  class?: string;
  label?: string;
}) {
  return (
    <div class="dialog-actions">
      <button type="button" class="quiet-button" onClick={props.onCancel}>
        {props.texts.cancel}
      </button>
      <button type="button" class={`primary-button ${props.class ?? 'content-confirm'}`} disabled={props.disabled} onClick={props.onConfirm}>
        {props.label ?? props.texts.confirm}
      </button>
    </div>
  );
}

export interface Review {
  plans: Plan[];
  requests: PlannedRequest[];
}

export interface PackPreview {
  version: string;
  name: string;
  user_files: number;
  fingerprint: string;
}

export function ConfirmDialog(props: {
  kind: 'remove' | 'rollback' | 'disableRecent';
  texts: ContentTexts;
  items: readonly Item[];
  selection: ReadonlySet<string>;
  removeUnused: boolean;
  setRemoveUnused: (on: boolean) => void;
  locked: boolean;
  onClose: () => void;
  onConfirm: (ids: string[]) => void;
}) {
  const { kind, texts } = props;
  const { dependants, unused } = kind === 'remove' ? removalImpact(props.items, props.selection) : { dependants: [], unused: [] };
  const text = kind === 'remove' ? texts.removeWarning : kind === 'rollback' ? texts.snapshotNote : texts.crashHint;
  const ids = [...props.selection, ...(props.removeUnused ? unused.map((item) => item.id) : [])];
  return (
    <RuntimeDialog title={texts[kind]} closeLabel={texts.close} onClose={props.onClose} class="content-confirm-dialog">
      <p>{text}</p>
      {dependants.length > 0 && (
        <p class="content-dependants" role="alert">
          {texts.dependencyWarning}: {dependants.map((item) => item.name).join(', ')}
        </p>
      )}
      {unused.length > 0 && (
        <label class="content-orphans">
          <input type="checkbox" checked={props.removeUnused} onChange={(e) => props.setRemoveUnused((e.currentTarget as HTMLInputElement).checked)} />
          {texts.orphans}: {unused.map((item) => item.name).join(', ')}
        </label>
      )}
      <DialogActions
        texts={texts}
        onCancel={props.onClose}
        onConfirm={() => props.onConfirm(ids)}
        disabled={props.locked}
        class={kind === 'remove' ? 'content-confirm destructive' : undefined}
      />
    </RuntimeDialog>
  );
}

export function ReviewDialog(props: { texts: ContentTexts; review: Review; locked: boolean; onClose: () => void; onConfirm: () => void }) {
  const { texts, review } = props;
  const optional = reviewOptional(review.plans);
  return (
    <RuntimeDialog title={texts.review} closeLabel={texts.close} onClose={props.onClose} class="content-review-dialog">
      <p>{texts.required}</p>
      <ul class="content-review-list">
        {reviewRows(review.plans).map((row) => (
          <li key={`${row.project}@${row.version}`} class="content-review-row">
            <ContentIcon name="check" size={15} />
            <strong>{row.name}</strong>
            <span>{row.number}</span>
          </li>
        ))}
      </ul>
      <p class="settings-note">{texts.updateWarning}</p>
      {optional.length > 0 && (
        <p class="content-optional">
          {texts.optional}: {optional.join(', ')}
        </p>
      )}
      <DialogActions texts={texts} onCancel={props.onClose} onConfirm={props.onConfirm} disabled={props.locked} />
    </RuntimeDialog>
  );
}

export function PackUpdateDialog(props: {
  texts: ContentTexts;
  preview: PackPreview;
  installedName: string;
  locked: boolean;
  onClose: () => void;
  onConfirm: () => void;
}) {
  const { texts, preview } = props;
  return (
    <RuntimeDialog title={texts.updatePack} closeLabel={texts.close} onClose={props.onClose} class="content-pack-dialog">
      <p class="content-pack-versions">
        {props.installedName} → {preview.name}
      </p>
      <p class="content-pack-kept">
        {preview.user_files} {texts.preservedFiles}
      </p>
      <p class="settings-note">{texts.packUpdateNote}</p>
      <DialogActions texts={texts} onCancel={props.onClose} onConfirm={props.onConfirm} disabled={props.locked} />
    </RuntimeDialog>
  );
}

const kKindKeys = new Set(['mod', 'shader', 'resourcepack', 'datapack']);

export function InspectionDialog(props: {
  texts: ContentTexts;
  files: InspectedFile[];
  worldSelect: JSX.Element;
  hasWorlds: boolean;
  world: string;
  locked: boolean;
  onClose: () => void;
  onAdd: (files: InspectedFile[]) => void;
}) {
  const { texts, files } = props;
  const datapacks = files.some((file) => file.kind === 'datapack');
  return (
    <RuntimeDialog title={texts.fromFile} closeLabel={texts.close} onClose={props.onClose} class="content-inspection-dialog">
      <ul class="content-inspected">
        {files.map((file, index) => (
          <li key={`${file.file}-${index}`} class="content-inspected-file" data-compatibility={file.compatibility}>
            <div class="content-inspected-head">
              <ContentIcon name="package" size={16} />
              <strong>{file.name}</strong>
            </div>
            <span class="content-inspected-line">
              {kKindKeys.has(file.kind) ? texts[file.kind as 'mod'] : file.kind} ·{' '}
              {file.compatibility === 'incompatible' ? texts.incompatible : texts.possible}
            </span>
            {file.issue && (
              <InlineError error={{ code: 'content_incompatible', message: 'Incompatible content', context: file.issue }} />
            )}
          </li>
        ))}
      </ul>
      {datapacks && (
        <div class="content-inspection-world">
          {props.worldSelect}
          {!props.hasWorlds && <p>{texts.noWorlds}</p>}
        </div>
      )}
      <DialogActions
        texts={texts}
        onCancel={props.onClose}
        onConfirm={() => props.onAdd(files)}
        disabled={!importAllowed(files, props.world, props.locked)}
        class="content-add-files"
        label={texts.add}
      />
    </RuntimeDialog>
  );
}
