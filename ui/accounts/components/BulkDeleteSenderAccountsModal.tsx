import { TriangleAlert, X } from 'lucide-react';
import { AppButton, ModalBackdrop } from '../../kit';
import { bulkDeleteConfirmLabel, bulkDeleteTitle, plural, type BulkDeletionFailure } from '../senderAccountsView';
import type { SenderAccount } from '../../senders/types';

export interface BulkDeleteSenderAccountsModalProps {
  accounts: readonly SenderAccount[];
  busy: boolean;
  failures: readonly BulkDeletionFailure[];
  onCancel: () => void;
  onConfirm: () => void;
}

const listedFailures = 4;

export function BulkDeleteSenderAccountsModal({ accounts, busy, failures, onCancel, onConfirm }: BulkDeleteSenderAccountsModalProps) {
  if (accounts.length === 0) return null;
  const cancel = () => {
    if (!busy) onCancel();
  };
  const hidden = failures.length - listedFailures;
  return (
    <ModalBackdrop onClose={cancel} closeOnEscape={!busy} closeOnBackdrop={!busy}>
      <div className="delete-confirmation-modal ui-dialog" role="alertdialog" aria-modal="true" aria-labelledby="bulk-delete-title">
        <div className="delete-confirmation-header ui-dialog-header">
          <span className="delete-warning-icon" aria-hidden="true">
            <TriangleAlert size={22} />
          </span>
          <button type="button" className="modal-close-button" aria-label="Close bulk sender-account deletion confirmation" disabled={busy} onClick={cancel}>
            <X size={18} aria-hidden="true" />
          </button>
        </div>
        <div className="delete-confirmation-content">
          <small>Bulk sender action</small>
          <h2 id="bulk-delete-title">{bulkDeleteTitle(accounts.length, failures)}</h2>
          <p>
            Velmora will remove each sender's secure credential from operating-system storage before removing the sender account. Existing campaign records
            remain, but deleted senders will no longer be available for future sending.
          </p>
          <p className="bulk-delete-warning">This action cannot be undone.</p>
          {failures.length > 0 ? (
            <div className="bulk-delete-failures">
              <strong>Secure cleanup failed for:</strong>
              <ul>
                {failures.slice(0, listedFailures).map((failure) => (
                  <li key={failure.accountId}>
                    <span>{failure.name}</span>
                    <small>{failure.email}</small>
                    <em>{failure.message}</em>
                  </li>
                ))}
              </ul>
              {hidden > 0 ? <p>{`+${hidden} more ${plural(hidden, 'account', 'accounts')}`}</p> : null}
            </div>
          ) : null}
        </div>
        <div className="delete-confirmation-actions">
          <AppButton variant="secondary" disabled={busy} onClick={cancel}>
            {failures.length > 0 ? 'Close' : 'Cancel'}
          </AppButton>
          <AppButton variant="danger" disabled={busy} onClick={onConfirm}>
            {busy ? 'Removing secure credentials…' : bulkDeleteConfirmLabel(accounts.length, failures)}
          </AppButton>
        </div>
      </div>
    </ModalBackdrop>
  );
}
