import { StudioDialog } from '../page/StudioDialog';
import type { StudioAutosaveRecord } from './autosave';

export interface DraftRecoveryDialogProps {
  draft: StudioAutosaveRecord;
  onRestore: () => void;
  onDiscard: () => void;
  onLater: () => void;
}

export function draftSavedAtText(savedAt: string): string {
  const time = Date.parse(savedAt);
  return Number.isNaN(time) ? 'an unknown time' : new Date(time).toLocaleString();
}

export function DraftRecoveryDialog({ draft, onRestore, onDiscard, onLater }: DraftRecoveryDialogProps) {
  return (
    <StudioDialog
      title="Unsaved Draft Found"
      subtitle="Velmora recovered a newer local version"
      onClose={onLater}
      className="studio-recovery-dialog"
      footer={
        <>
          <button type="button" className="studio-secondary-button" onClick={onDiscard}>
            Discard Draft
          </button>
          <button type="button" className="studio-secondary-button" onClick={onLater}>
            Later
          </button>
          <button type="button" className="studio-primary-button" onClick={onRestore}>
            Restore Draft
          </button>
        </>
      }
    >
      <p className="studio-recovery-dialog__name">{draft.document.name}</p>
      <p>{`This draft was automatically saved on ${draftSavedAtText(draft.savedAt)}.`}</p>
      <p>Restore it to continue editing, or discard it and keep the current version.</p>
    </StudioDialog>
  );
}
