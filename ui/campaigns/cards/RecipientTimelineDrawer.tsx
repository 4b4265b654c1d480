import { AlertTriangle, CheckCircle2, Circle, X } from 'lucide-react';
import { ModalBackdrop } from '../../kit';
import type { DeliveryRecord } from '../../delivery/deliveryTypes';
import { formatDateTime } from '../report';
import { timelineSteps } from './detailFigures';

const stepIcons = { complete: CheckCircle2, failed: AlertTriangle, pending: Circle };

export function RecipientTimelineDrawer({ record, onClose }: { record: DeliveryRecord; onClose: () => void }) {
  const transport = (record.providerTransport || 'unknown').toUpperCase();
  return (
    <ModalBackdrop onClose={onClose} className="recipient-timeline-backdrop">
      <aside className="recipient-timeline-drawer" role="dialog" aria-modal="true" aria-label={`Timeline for ${record.recipientEmail}`}>
        <header className="recipient-timeline-header">
          <div>
            <span className="panel-kicker">Recipient timeline</span>
            <h3>{record.recipientName}</h3>
            <p>{record.recipientEmail}</p>
          </div>
          <button type="button" className="modal-close-button" aria-label="Close recipient timeline" onClick={onClose}>
            <X size={18} aria-hidden="true" />
          </button>
        </header>
        <div className="recipient-timeline-tiles">
          <div>
            <span>Recipient</span>
            <strong>{record.recipientEmail}</strong>
          </div>
          <div>
            <span>Subject</span>
            <strong>{record.renderedSubject || '—'}</strong>
          </div>
          <div>
            <span>Sender</span>
            <strong>{record.senderName || record.senderEmail || '—'}</strong>
          </div>
          <div>
            <span>Attempts</span>
            <strong>
              {record.attempts} / {record.maxAttempts}
            </strong>
          </div>
        </div>
        <section className="recipient-timeline-provider">
          <span>Provider</span>
          <strong>{record.providerLabel || 'Provider'}</strong>
          <small>
            {transport} · {record.providerAuthentication}
          </small>
        </section>
        <section className="recipient-timeline-steps">
          <h4>Delivery timeline</h4>
          <ol>
            {timelineSteps(record).map((step) => {
              const Icon = stepIcons[step.state];
              return (
                <li key={step.label} className={`recipient-timeline-step is-${step.state}`}>
                  <Icon size={16} aria-hidden="true" />
                  <span>{step.label}</span>
                  <time>{formatDateTime(step.time)}</time>
                </li>
              );
            })}
          </ol>
        </section>
        {record.lastError ? (
          <section className="recipient-timeline-error">
            <strong>{record.lastError.type}</strong>
            <p>{record.lastError.message}</p>
          </section>
        ) : null}
        {record.replyType ? (
          <section className="recipient-timeline-reply">
            <strong>{record.replyType === 'human' ? 'Human reply' : 'Automatic reply'}</strong>
            <p>{record.replySubject || 'No reply subject'}</p>
            {record.replyPreview ? <p className="recipient-timeline-preview">{record.replyPreview}</p> : null}
          </section>
        ) : null}
      </aside>
    </ModalBackdrop>
  );
}
