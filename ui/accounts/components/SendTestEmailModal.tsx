import { useEffect, useRef, useState, type FormEvent } from 'react';
import { CircleAlert, KeyRound, Mail, Send, UserRound, X } from 'lucide-react';
import { AppButton, ModalBackdrop } from '../../kit';
import { connectionMethodOf } from '../../senders/records';
import { useSmtpCredentialStore } from '../../senders/credentialState';
import { refreshSmtpCredentials } from '../../senders/senderCredentials';
import { getSenderTransportLabel } from '../../senders/providerCatalog';
import { sendTestEmail, testEmailDefaults, testSenderReadiness, type TestEmailFields, type TestEmailState } from '../sendTestEmail';
import type { SenderAccount } from '../../senders/types';
import { ConnectionStateLine, FormSectionHeading, StatusPreview } from './formParts';
import './accountForm.css';

export interface SendTestEmailModalProps {
  account?: SenderAccount | null;
  onClose: () => void;
}

const idle: TestEmailState = { status: 'idle', message: '' };
const emptyFields: TestEmailFields = { toEmail: '', toName: '', subject: '', message: '' };

export function SendTestEmailModal({ account, onClose }: SendTestEmailModalProps) {
  const [fields, setFields] = useState<TestEmailFields>(emptyFields);
  const [state, setState] = useState<TestEmailState>(idle);
  const session = useRef(0);
  const result = useRef<HTMLDivElement>(null);
  // Whether the sender's password is stored, from the one record every view reads: asked of the
  // secure store as the dialog opens for a sender, and followed while it is open.
  const credentials = useSmtpCredentialStore((store) => store.stored);

  useEffect(() => {
    session.current += 1;
    if (!account) return;
    setFields(testEmailDefaults(account));
    setState(idle);
    void refreshSmtpCredentials([account]);
  }, [account]);

  // The dialog's body scrolls: each new state is brought into view above the button that caused
  // it, or it would land below the visible part of the dialog.
  useEffect(() => {
    if (state.status !== 'idle') result.current?.scrollIntoView?.({ block: 'nearest' });
  }, [state]);

  if (!account) return null;

  const sending = state.status === 'sending';
  const readiness = testSenderReadiness(account, credentials);
  const ready = readiness.ready;
  const label = getSenderTransportLabel(account);
  const oauth = connectionMethodOf(account) === 'oauth';

  const edit = (change: Partial<TestEmailFields>) => {
    setFields((current) => ({ ...current, ...change }));
    setState(idle);
  };

  const submit = async (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    if (sending) return;
    const mine = session.current;
    setState({ status: 'sending', message: `Sending through ${label}…` });
    const outcome = await sendTestEmail(account, fields, credentials);
    if (session.current === mine) setState(outcome);
  };

  const requestClose = () => {
    if (!sending) onClose();
  };

  return (
    <ModalBackdrop onClose={requestClose} closeOnEscape={!sending} closeOnBackdrop={!sending}>
      <div className="account-form-modal send-test-modal ui-dialog" role="dialog" aria-modal="true" aria-labelledby="send-test-title">
        <header className="account-form-header ui-dialog-header ui-dialog-header-bar">
          <div>
            <span className="account-form-kicker ui-dialog-kicker">provider delivery check</span>
            <h2 id="send-test-title">Send test email</h2>
          </div>
          <button type="button" className="modal-close-button" aria-label="Close test email form" disabled={sending} onClick={requestClose}>
            <X size={18} aria-hidden="true" />
          </button>
        </header>
        <form className="account-form" onSubmit={submit} noValidate>
          <div className="account-form-body">
            <section className="form-section">
              <FormSectionHeading icon={<UserRound size={18} />} title={account.name} description={account.email} />
              <StatusPreview
                color={account.color}
                icon={<KeyRound size={16} />}
                title={oauth ? 'Secure OAuth credential' : 'Secure saved credential'}
                line={
                  oauth
                    ? 'The OAuth tokens are read inside the native core and are never returned to this window.'
                    : 'The password is read inside the native core and is never returned to this window.'
                }
              />
              {ready ? null : (
                <p className="send-test-readiness" role="note">
                  <CircleAlert size={16} aria-hidden="true" />
                  <span>{readiness.message}</span>
                </p>
              )}
            </section>
            <section className="form-section">
              <FormSectionHeading icon={<Mail size={18} />} title="Recipient" description="Choose where Velmora should deliver the test message." />
              <div className="form-grid">
                <label className="form-field">
                  <span>Recipient name</span>
                  <input value={fields.toName} placeholder="Recipient name" onChange={(event) => edit({ toName: event.target.value })} />
                </label>
                <label className="form-field">
                  <span>Recipient email *</span>
                  <input
                    type="email"
                    autoFocus
                    data-autofocus
                    value={fields.toEmail}
                    placeholder="you@yourcompany.com"
                    onChange={(event) => edit({ toEmail: event.target.value })}
                  />
                </label>
              </div>
            </section>
            <section className="form-section">
              <label className="form-field">
                <span>Subject *</span>
                <input value={fields.subject} onChange={(event) => edit({ subject: event.target.value })} />
              </label>
              <label className="form-field">
                <span>Message *</span>
                <textarea rows={8} value={fields.message} onChange={(event) => edit({ message: event.target.value })} />
              </label>
            </section>
            {/* A live region present from the start, so every state is announced. */}
            <div ref={result} className="send-test-result" role="status">
              <ConnectionStateLine state={state} announced />
            </div>
          </div>
          <footer className="account-form-footer">
            <AppButton variant="secondary" disabled={sending} onClick={requestClose}>
              Close
            </AppButton>
            <AppButton type="submit" loading={sending} disabled={!ready} leftIcon={<Send size={16} aria-hidden="true" />}>
              Send test email
            </AppButton>
          </footer>
        </form>
      </div>
    </ModalBackdrop>
  );
}
