import { Paperclip, Plus, X } from 'lucide-react';
import { AppButton } from '../../kit';
import type { PickedEmailAttachment } from '../../templateDomain/types';
import { formatAttachmentSize } from './editorDraft';
import { SectionHeading } from './editorParts';

interface AttachmentsSectionProps {
  attachments: readonly PickedEmailAttachment[];
  picking: boolean;
  onAdd: () => void;
  onRemove: (path: string) => void;
}

export function AttachmentsSection({ attachments, picking, onAdd, onRemove }: AttachmentsSectionProps) {
  return (
    <section className="form-section">
      <SectionHeading
        icon={Paperclip}
        title="Attachments"
        description="Add PDFs, documents, images or other files. Attachments work with both plain-text and HTML messages."
      />
      <div className="template-attachment-actions">
        <AppButton variant="secondary" size="small" leftIcon={<Plus size={15} aria-hidden="true" />} loading={picking} onClick={onAdd}>
          Add attachment
        </AppButton>
        <small className="form-field-helper">Files are referenced from this computer and validated again before sending.</small>
      </div>
      {attachments.length === 0 ? (
        <p className="template-attachment-empty">No attachments selected.</p>
      ) : (
        <ul className="template-attachment-list" aria-label="Attachments">
          {attachments.map((attachment) => (
            <li key={`${attachment.id}:${attachment.path}`} className="template-attachment">
              <Paperclip size={15} aria-hidden="true" />
              <div>
                <strong title={attachment.name}>{attachment.name}</strong>
                <small>
                  {formatAttachmentSize(attachment.size)} · {attachment.contentType}
                </small>
              </div>
              <button
                type="button"
                className="template-attachment-remove"
                title={`Remove ${attachment.name}`}
                aria-label={`Remove ${attachment.name}`}
                onClick={() => onRemove(attachment.path)}
              >
                <X size={14} aria-hidden="true" />
              </button>
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}
