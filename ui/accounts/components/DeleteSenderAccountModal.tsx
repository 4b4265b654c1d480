import { TriangleAlert, X } from 'lucide-react';
import { AppButton, ModalBackdrop } from '../../kit';
import type { SenderAccount } from '../../senders/types';

export interface DeleteSenderAccountModalProps {
  account?: SenderAccount | null;
  busy: boolean;
  onCancel: () => void;
  onConfirm: () => void;
}

export function DeleteSenderAccountModal({ account, busy, onCancel, onConfirm }: DeleteSenderAccountModalProps) {
  if (!account) return null;
  const cancel = () => {
    if (!busy) onCancel();
  };
  return (
    <ModalBackdrop onClose={cancel} closeOnEscape={!busy} closeOnBackdrop={!busy}>
      <div className="delete-confirmation-modal ui-dialog" role="alertdialog" aria-modal="true" aria-labelledby="delete-sender-title">
        <div className="delete-confirmation-header ui-dialog-header">
          <span className="delete-warning-icon" aria-hidden="true">
            <TriangleAlert size={22} />
          </span>
          <button type="button" className="modal-close-button" aria-label="Close sender-account deletion confirmation" disabled={busy} onClick={cancel}>
            <X size={18} aria-hidden="true" />
          </button>
        </div>
        <div className="delete-confirmation-content">
          <small>Delete sender account</small>
          <h2 id="delete-sender-title">{`Delete “${account.name}”?`}</h2>
          <p>
            {`The sender identity ${account.email} will be removed from Velmora. Existing campaign records will remain, but this account will no longer be available for future sending.`}
          </p>
        </div>
        <div className="delete-confirmation-actions">
          <AppButton variant="secondary" disabled={busy} onClick={cancel}>
            Cancel
          </AppButton>
          <AppButton variant="danger" disabled={busy} onClick={onConfirm}>
            {busy ? 'Removing secure credential…' : 'Delete account'}
          </AppButton>
        </div>
      </div>
    </ModalBackdrop>
  );
}
