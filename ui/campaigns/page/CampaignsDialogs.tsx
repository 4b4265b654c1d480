// The Campaigns page's own dialogs: delete and bulk-delete confirmations, "cannot start", the
// sender preflight, and the choice a resume asks for when its stored report has gaps.

import type { ReactNode } from 'react';
import { CheckCircle2, Send, Trash2, X, XCircle } from 'lucide-react';
import { AppButton, ModalBackdrop } from '../../kit';
import { bulkDeleteHeading, preflightHeading, startConfirmationText } from './campaignsView';
import type { SenderAccount } from '../../senders';
import type { SenderPreflightEntry } from './pageState';

interface FrameProps {
  kicker: string;
  title: string;
  titleId: string;
  closeLabel: string;
  onClose: () => void;
  closeOnEscape: boolean;
  role?: 'dialog' | 'alertdialog';
  className?: string;
  children: ReactNode;
  footer: ReactNode;
}

function DialogFrame({ kicker, title, titleId, closeLabel, onClose, closeOnEscape, role = 'dialog', className = '', children, footer }: FrameProps) {
  return (
    <ModalBackdrop onClose={onClose} closeOnEscape={closeOnEscape}>
      <div className={`campaigns-dialog ${className}`.trim()} role={role} aria-modal="true" aria-labelledby={titleId}>
        <header className="campaigns-dialog-header ui-dialog-header">
          <div>
            <span className="panel-kicker">{kicker}</span>
            <h2 id={titleId}>{title}</h2>
          </div>
          <button type="button" className="modal-close-button" aria-label={closeLabel} onClick={onClose}>
            <X size={18} aria-hidden="true" />
          </button>
        </header>
        <div className="campaigns-dialog-body">{children}</div>
        <footer className="campaigns-dialog-footer">{footer}</footer>
      </div>
    </ModalBackdrop>
  );
}

interface ConfirmProps {
  onCancel: () => void;
  onConfirm: () => void;
}

export function DeleteCampaignDialog({ name, onCancel, onConfirm }: ConfirmProps & { name: string }) {
  return (
    <DialogFrame
      kicker="Delete campaign"
      title={`Delete “${name}”?`}
      titleId="delete-campaign-title"
      closeLabel="Close delete confirmation"
      onClose={onCancel}
      closeOnEscape
      role="alertdialog"
      footer={
        <>
          <AppButton variant="secondary" onClick={onCancel}>
            Cancel
          </AppButton>
          <AppButton variant="danger" leftIcon={<Trash2 size={16} aria-hidden="true" />} onClick={onConfirm}>
            Delete campaign
          </AppButton>
        </>
      }
    >
      <p>This campaign and its locally saved information will be removed immediately. This action cannot be undone.</p>
    </DialogFrame>
  );
}

export function BulkDeleteCampaignsDialog({ count, onCancel, onConfirm }: ConfirmProps & { count: number }) {
  return (
    <DialogFrame
      kicker="Bulk campaign action"
      title={bulkDeleteHeading(count)}
      titleId="bulk-delete-campaigns-title"
      closeLabel="Close bulk delete confirmation"
      onClose={onCancel}
      closeOnEscape={false}
      role="alertdialog"
      footer={
        <>
          <AppButton variant="secondary" onClick={onCancel}>
            Cancel
          </AppButton>
          <AppButton variant="danger" leftIcon={<Trash2 size={16} aria-hidden="true" />} onClick={onConfirm}>
            {`Delete ${count}`}
          </AppButton>
        </>
      }
    >
      <p>
        <strong>This action cannot be undone.</strong> The selected campaigns, their execution state and stored delivery reports will be removed.
      </p>
    </DialogFrame>
  );
}

export function CannotStartDialog({
  name,
  message,
  paused = false,
  onClose,
  onEdit,
}: {
  name: string;
  message: string;
  // A run that paused itself says so, rather than that the campaign cannot start.
  paused?: boolean;
  onClose: () => void;
  onEdit: () => void;
}) {
  return (
    <DialogFrame
      kicker={paused ? 'Campaign paused' : 'Campaign cannot start'}
      title={paused ? `“${name}” was paused` : `“${name}” needs attention`}
      titleId="campaign-cannot-start-title"
      closeLabel="Close campaign message"
      onClose={onClose}
      closeOnEscape
      role="alertdialog"
      className="campaign-cannot-start"
      footer={
        <>
          <AppButton variant="secondary" onClick={onClose}>
            Close
          </AppButton>
          <AppButton onClick={onEdit}>Edit campaign</AppButton>
        </>
      }
    >
      <p className="campaign-cannot-start-message">{message}</p>
    </DialogFrame>
  );
}

function PreflightRow({ entry }: { entry: SenderPreflightEntry }) {
  return (
    <li className={`campaign-preflight-row ${entry.ready ? 'is-ready' : 'is-unavailable'}`}>
      {entry.ready ? <CheckCircle2 size={18} aria-hidden="true" /> : <XCircle size={18} aria-hidden="true" />}
      <div>
        <strong>{entry.account.name}</strong>
        <small>{entry.account.email}</small>
        <p>{entry.message}</p>
      </div>
      <span className="campaign-preflight-state">{entry.ready ? 'Ready' : 'Unavailable'}</span>
    </li>
  );
}

export function SenderPreflightDialog({
  healthy,
  unhealthy,
  onCancel,
  onContinue,
}: {
  healthy: readonly SenderPreflightEntry[];
  unhealthy: readonly SenderPreflightEntry[];
  onCancel: () => void;
  onContinue: () => void;
}) {
  return (
    <DialogFrame
      kicker="Sender preflight"
      title={preflightHeading(healthy.length, healthy.length + unhealthy.length)}
      titleId="sender-preflight-title"
      closeLabel="Close sender preflight"
      onClose={onCancel}
      closeOnEscape={false}
      className="campaign-preflight"
      footer={
        <>
          <AppButton variant="secondary" onClick={onCancel}>
            Cancel
          </AppButton>
          <AppButton onClick={onContinue} disabled={healthy.length === 0}>
            Send with healthy accounts
          </AppButton>
        </>
      }
    >
      <p>Velmora verified the selected sender configuration immediately before sending.</p>
      <ul className="campaign-preflight-list">
        {[...healthy, ...unhealthy].map((entry) => (
          <PreflightRow key={entry.account.id} entry={entry} />
        ))}
      </ul>
    </DialogFrame>
  );
}

// The stored report cannot account for some recipients: they may or may not have been sent.
export function ReportGapDialog({
  name,
  message,
  unaccounted,
  onCancel,
  onSendToUnaccounted,
  onStartOver,
}: {
  name: string;
  message: string;
  unaccounted: number;
  onCancel: () => void;
  onSendToUnaccounted: () => void;
  onStartOver: () => void;
}) {
  return (
    <DialogFrame
      kicker="Delivery report incomplete"
      title={`“${name}” has ${unaccounted === 1 ? '1 recipient' : `${unaccounted} recipients`} in doubt`}
      titleId="campaign-report-gap-title"
      closeLabel="Close delivery report message"
      onClose={onCancel}
      closeOnEscape
      role="alertdialog"
      className="campaign-report-gap"
      footer={
        <>
          <AppButton variant="secondary" onClick={onCancel}>
            Cancel
          </AppButton>
          <AppButton variant="secondary" onClick={onStartOver}>
            Start over
          </AppButton>
          <AppButton onClick={onSendToUnaccounted}>{unaccounted === 1 ? 'Send to this recipient' : `Send to these ${unaccounted} recipients`}</AppButton>
        </>
      }
    >
      <p className="campaign-report-gap-message">{message}</p>
      <p>“Start over” sends to every recipient of the campaign again, including those already sent.</p>
    </DialogFrame>
  );
}

// The final confirmation before a start the user asked for.
export function ConfirmStartDialog({
  name,
  recipients,
  audience,
  senders,
  onCancel,
  onConfirm,
}: ConfirmProps & { name: string; recipients: number; audience: number; senders: readonly SenderAccount[] }) {
  return (
    <DialogFrame
      kicker="Confirm campaign start"
      title={`Start “${name}”?`}
      titleId="confirm-campaign-start-title"
      closeLabel="Close start confirmation"
      onClose={onCancel}
      closeOnEscape
      role="alertdialog"
      className="campaign-confirm-start"
      footer={
        <>
          <AppButton variant="secondary" onClick={onCancel}>
            Cancel
          </AppButton>
          <AppButton leftIcon={<Send size={16} aria-hidden="true" />} onClick={onConfirm}>
            Start sending
          </AppButton>
        </>
      }
    >
      <p>{startConfirmationText(recipients, audience, senders)}</p>
    </DialogFrame>
  );
}
