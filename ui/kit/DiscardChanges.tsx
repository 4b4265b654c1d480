import { useCallback, useState, type ReactNode } from 'react';
import { TriangleAlert, X } from 'lucide-react';
import { AppButton } from './AppButton';
import { ModalBackdrop } from './ModalBackdrop';

export interface DiscardChangesDialogProps {
  // What is about to be thrown away, e.g. "this campaign".
  subject: string;
  onKeep: () => void;
  onDiscard: () => void;
}

// Asks before the changes typed into a form are thrown away. Escape, the backdrop and the close
// button keep editing.
export function DiscardChangesDialog({ subject, onKeep, onDiscard }: DiscardChangesDialogProps) {
  return (
    <ModalBackdrop onClose={onKeep}>
      <div className="delete-confirmation-modal ui-dialog" role="alertdialog" aria-modal="true" aria-labelledby="discard-changes-title">
        <div className="delete-confirmation-header ui-dialog-header">
          <span className="delete-warning-icon" aria-hidden="true">
            <TriangleAlert size={22} />
          </span>
          <button type="button" className="modal-close-button" aria-label="Close discard question" onClick={onKeep}>
            <X size={18} aria-hidden="true" />
          </button>
        </div>
        <div className="delete-confirmation-content">
          <small>Unsaved changes</small>
          <h2 id="discard-changes-title">Discard your changes?</h2>
          <p>{`The changes you made to ${subject} have not been saved and will be lost.`}</p>
        </div>
        <div className="delete-confirmation-actions">
          <AppButton variant="secondary" data-autofocus onClick={onKeep}>
            Keep editing
          </AppButton>
          <AppButton variant="danger" onClick={onDiscard}>
            Discard changes
          </AppButton>
        </div>
      </div>
    </ModalBackdrop>
  );
}

// A form's way out: `requestClose` closes at once while nothing has changed, and otherwise shows
// `prompt` (render it beside the form), which closes only when the user discards.
export function useDiscardGuard(changed: boolean, close: () => void, subject: string): { requestClose: () => void; prompt: ReactNode } {
  const [asking, setAsking] = useState(false);
  const requestClose = useCallback(() => {
    if (changed) setAsking(true);
    else close();
  }, [changed, close]);
  const prompt = asking ? (
    <DiscardChangesDialog
      subject={subject}
      onKeep={() => setAsking(false)}
      onDiscard={() => {
        setAsking(false);
        close();
      }}
    />
  ) : null;
  return { requestClose, prompt };
}
