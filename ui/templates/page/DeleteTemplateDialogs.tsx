import { Trash2, TriangleAlert, X } from 'lucide-react';
import { AppButton, ModalBackdrop } from '../../kit';
import { countedNoun } from './templateList';

interface ConfirmationProps {
  onCancel: () => void;
  onConfirm: () => void;
}

// Escape and a press on the backdrop cancel.
export function DeleteTemplateDialog({ name, onCancel, onConfirm }: ConfirmationProps & { name: string }) {
  return (
    <ModalBackdrop onClose={onCancel}>
      <div className="delete-confirmation-modal ui-dialog" role="alertdialog" aria-modal="true" aria-labelledby="delete-template-title">
        <div className="delete-confirmation-header ui-dialog-header">
          <span className="delete-warning-icon" aria-hidden="true">
            <TriangleAlert size={22} />
          </span>
          <button type="button" className="modal-close-button" aria-label="Close template deletion confirmation" onClick={onCancel}>
            <X size={18} aria-hidden="true" />
          </button>
        </div>
        <div className="delete-confirmation-content">
          <small>Delete email template</small>
          <h2 id="delete-template-title">Delete “{name}”?</h2>
          <p>
            This template, its subject, content, preview text and merge-tag configuration will be permanently removed from Velmora. This action
            cannot be undone.
          </p>
        </div>
        <div className="delete-confirmation-actions">
          <AppButton variant="secondary" onClick={onCancel}>
            Cancel
          </AppButton>
          <AppButton variant="danger" leftIcon={<Trash2 size={16} aria-hidden="true" />} onClick={onConfirm}>
            Delete template
          </AppButton>
        </div>
      </div>
    </ModalBackdrop>
  );
}

// A press on the backdrop cancels; the Escape key does nothing here.
export function BulkDeleteTemplatesDialog({ count, onCancel, onConfirm }: ConfirmationProps & { count: number }) {
  return (
    <ModalBackdrop onClose={onCancel} closeOnEscape={false}>
      <div className="delete-confirmation-modal ui-dialog" role="alertdialog" aria-modal="true" aria-labelledby="bulk-delete-templates-title">
        <div className="delete-confirmation-header ui-dialog-header">
          <span className="delete-warning-icon" aria-hidden="true">
            <TriangleAlert size={22} />
          </span>
          <button type="button" className="modal-close-button" aria-label="Close bulk template deletion confirmation" onClick={onCancel}>
            <X size={18} aria-hidden="true" />
          </button>
        </div>
        <div className="delete-confirmation-content">
          <small>Bulk template action</small>
          <h2 id="bulk-delete-templates-title">Delete {count} selected {count === 1 ? 'template' : 'templates'}?</h2>
          <p>
            The selected reusable templates will be permanently removed from your template library. Existing campaigns will keep their saved
            subject, message content and template snapshots.
          </p>
          <p>
            <strong>This action cannot be undone.</strong>
          </p>
        </div>
        <div className="delete-confirmation-actions">
          <AppButton variant="secondary" onClick={onCancel}>
            Cancel
          </AppButton>
          <AppButton variant="danger" leftIcon={<Trash2 size={16} aria-hidden="true" />} onClick={onConfirm}>
            Delete {countedNoun(count, 'template')}
          </AppButton>
        </div>
      </div>
    </ModalBackdrop>
  );
}
