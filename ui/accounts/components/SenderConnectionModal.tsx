import { ArrowRight, X } from 'lucide-react';
import { AppButton, ModalBackdrop } from '../../kit';
import { connectionOptionProvider, senderConnectionOptions, type SenderConnectionOption } from '../senderAccountsView';
import type { OAuthProviderId } from '../../senders/types';
import './senderAccounts.css';

export interface SenderConnectionModalProps {
  open: boolean;
  onClose: () => void;
  onOpenSmtp: () => void;
  onConnectGmail: () => void;
  onConnectMicrosoft: () => void;
  onConnectZoho: () => void;
  connectingProvider?: OAuthProviderId | null;
}

function buttonLabel(option: SenderConnectionOption, running: boolean): string {
  if (running && option.id === 'gmail-api') return 'Waiting for Google…';
  if (running && option.id === 'microsoft-api') return 'Waiting for Microsoft…';
  return option.available ? 'Continue' : 'Not available yet';
}

// The chooser of sender kinds: SMTP opens the account form, the others their connect dialog.
export function SenderConnectionModal(props: SenderConnectionModalProps) {
  const { open, onClose, connectingProvider = null } = props;
  if (!open) return null;
  const actions = {
    smtp: props.onOpenSmtp,
    'gmail-api': props.onConnectGmail,
    'microsoft-api': props.onConnectMicrosoft,
    'zoho-api': props.onConnectZoho,
  } as const;

  return (
    <ModalBackdrop onClose={onClose}>
      <div className="sender-connection-modal ui-dialog" role="dialog" aria-modal="true" aria-labelledby="sender-connection-title">
        <header className="sender-connection-header ui-dialog-header">
          <div>
            <span className="sender-connection-kicker ui-dialog-kicker">Sender connection</span>
            <h2 id="sender-connection-title">Add a sender account</h2>
            <p>Choose one connection method. SMTP opens the existing provider form with SMTP and IMAP configuration.</p>
          </div>
          <button type="button" className="modal-close-button" aria-label="Close sender connection" onClick={onClose}>
            <X size={18} aria-hidden="true" />
          </button>
        </header>
        <div className="sender-connection-grid">
          {senderConnectionOptions.map((option) => {
            const provider = connectionOptionProvider[option.id];
            const running = provider !== null && provider === connectingProvider;
            return (
              <section key={option.id} className={`sender-connection-card sender-connection-card-${option.id}`} aria-label={option.title}>
                <div className="sender-connection-card-top">
                  <span className="sender-connection-mark" aria-hidden="true">
                    {option.mark}
                  </span>
                  <span className={`sender-connection-badge${option.available ? '' : ' sender-connection-badge-soon'}`}>
                    {option.available ? 'Available' : 'Coming soon'}
                  </span>
                </div>
                <h3>{option.title}</h3>
                <p>{option.description}</p>
                <small className="sender-connection-method">
                  {option.id === 'smtp' ? 'SMTP sending + optional IMAP mailbox sync' : 'Browser-based OAuth authorization'}
                </small>
                <AppButton
                  variant={option.id === 'smtp' ? 'primary' : 'secondary'}
                  disabled={!option.available || running}
                  rightIcon={<ArrowRight size={16} aria-hidden="true" />}
                  onClick={actions[option.id]}
                >
                  {buttonLabel(option, running)}
                </AppButton>
              </section>
            );
          })}
        </div>
        <p className="sender-connection-note">
          Inside SMTP, the original provider dropdown, automatic server presets, secure credential storage and automatic IMAP verification remain unchanged.
        </p>
      </div>
    </ModalBackdrop>
  );
}
