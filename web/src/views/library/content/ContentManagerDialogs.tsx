// The content manager's open dialogs: the confirmation of a removal, rollback or disabling of recent
// additions, the review of an installation plan, the pack update and the inspection of files.
import type { JSX } from 'preact';

import type { ContentTexts } from '../../../texts/content';
import { ConfirmDialog, InspectionDialog, PackUpdateDialog, ReviewDialog } from './ContentDialogs';
import type { ContentInstance, Item } from './content_logic';
import type { ContentChanges } from './useContentChanges';
import type { ContentImport } from './useContentImport';
import type { ContentInstall } from './useContentInstall';
import type { ContentLocks } from './useContentWork';

export function ContentManagerDialogs(props: {
  texts: ContentTexts;
  instance: ContentInstance;
  items: readonly Item[];
  selection: ReadonlySet<string>;
  additions: string[];
  world: string;
  hasWorlds: boolean;
  worldSelect: JSX.Element;
  locks: ContentLocks;
  changes: ContentChanges;
  install: ContentInstall;
  files: ContentImport;
}) {
  const { texts, changes, install, files, locks } = props;
  const { confirm } = changes;
  const { review, packPreview } = install;
  return (
    <>
      {confirm && (
        <ConfirmDialog
          kind={confirm}
          texts={texts}
          items={props.items}
          selection={props.selection}
          removeUnused={changes.removeUnused}
          setRemoveUnused={changes.setRemoveUnused}
          locked={locks.changeLocked}
          onClose={changes.close}
          onConfirm={(ids) => {
            if (confirm === 'rollback') void changes.rollback();
            else if (confirm === 'disableRecent') void changes.act(props.additions, 'disable');
            else void changes.act(ids, 'remove');
          }}
        />
      )}
      {review && (
        <ReviewDialog texts={texts} review={review} locked={locks.interactionLocked} onClose={install.dropReview} onConfirm={install.confirmReview} />
      )}
      {packPreview && (
        <PackUpdateDialog
          texts={texts}
          preview={packPreview}
          installedName={props.instance.version_name ?? ''}
          locked={locks.changeLocked}
          onClose={install.closePackPreview}
          onConfirm={install.confirmPackUpdate}
        />
      )}
      {files.inspected && (
        <InspectionDialog
          texts={texts}
          files={files.inspected}
          worldSelect={props.worldSelect}
          hasWorlds={props.hasWorlds}
          world={props.world}
          locked={locks.changeLocked}
          onClose={files.closeInspection}
          onAdd={files.importFiles}
        />
      )}
    </>
  );
}
