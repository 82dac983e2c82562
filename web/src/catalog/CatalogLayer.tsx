// The catalogue's layers above the pages: the project page's loading line, the mod-into-instance
// dialog and the two toasts of the install flow.
import { ErrorToast } from '../dialogs/ErrorToast';
import { Icon } from '../ui/icons';
import { discoverTexts } from '../texts/discover';
import type { Lookup } from '../texts/texts';
import { useTexts } from '../texts/language';
import type { CatalogFlow } from './flow';
import { InstallModDialog } from './InstallModDialog';
import { IconButton } from '../ui/IconButton';

export function CatalogLayer({ flow, t }: { flow: CatalogFlow; t: Lookup }) {
  const texts = useTexts(discoverTexts);
  return (
    <>
      {flow.modDialog && (
        <InstallModDialog
          key={String(flow.modDialog.project_id)}
          project={flow.modDialog}
          texts={texts}
          onClose={flow.closeModDialog}
          onInstalled={() => {
            flow.closeModDialog();
            flow.closeProject();
            flow.go('downloads');
          }}
        />
      )}
      {flow.toast && <ErrorToast toast={flow.toast} t={t} onDismiss={flow.dismissToast} />}
      {flow.success && !flow.toast && (
        <div class="toast success-toast surface-card" role="status">
          <div class="toast-head">
            <Icon name="library" />
            <strong>{texts.added}</strong>
            <IconButton class="quiet-button" label={texts.close} onClick={flow.dismissSuccess}>
              <Icon name="close" />
            </IconButton>
          </div>
        </div>
      )}
    </>
  );
}
