import { useEffect, useRef, useState, type FormEvent } from 'react';
import { Eye, EyeOff, Gauge, Inbox, Mail, Palette, PenLine, Server, ShieldCheck, UserRound, X } from 'lucide-react';
import { AppButton, ModalBackdrop, useDiscardGuard } from '../../kit';
import {
  addressKey,
  changeImapSetting,
  changeSenderEmail,
  changeSmtpSetting,
  checkIdentity,
  checkSmtp,
  chooseProvider,
  formChanged,
  formValuesFromAccount,
  hostKey,
  idleConnection,
  newFormValues,
  senderAccountInputFrom,
  switchMailboxSync,
  switchSmtp,
  voidSmtpVerification,
  type ConnectionState,
  type ImapSettingField,
  type SenderAccountFormValues,
  type SmtpSettingField,
} from '../accountForm';
import { failureText } from '../../senders/commandFailure';
import { runConnectionTest } from '../connectionTest';
import { SecureCredentialService } from '../../senders/mailCommands';
import { isSmtpAddressTaken, useSenderAccountsStore } from '../../senders/senderAccountsStore';
import { senderAccountColors, senderProviderOptions, smtpSecurityOptions } from '../../senders/presets';
import type { AccountActionResult, ProviderId, SenderAccount, SenderAccountInput, SmtpSecurity } from '../../senders/types';
import { ConnectionStateLine, FormSectionHeading, StatusPreview, SwitchCard, systemLocaleTime } from './formParts';
import './accountForm.css';

export interface SenderAccountFormModalProps {
  open: boolean;
  account?: SenderAccount | null;
  onClose: () => void;
  onSubmit: (input: SenderAccountInput) => AccountActionResult | Promise<AccountActionResult>;
}

const verifiedColor = '#31765C';

function numberFrom(text: string): number {
  return text.trim() === '' ? Number.NaN : Number(text);
}

function shownNumber(value: number): string {
  return Number.isFinite(value) ? String(value) : '';
}

// The dialog in which an SMTP sender is added or edited. It never writes to the store: the
// record goes to `onSubmit`, and the password only to the core's secure store, after the server
// accepted it.
export function SenderAccountFormModal({ open, account, onClose, onSubmit }: SenderAccountFormModalProps) {
  const [values, setValues] = useState<SenderAccountFormValues>(newFormValues);
  // The values the form opened with, to tell whether closing would lose anything.
  const [opening, setOpening] = useState<SenderAccountFormValues>(newFormValues);
  const [password, setPassword] = useState('');
  const [showPassword, setShowPassword] = useState(false);
  const [credentialStored, setCredentialStored] = useState(false);
  // The host the stored password was accepted by: it is never sent to another one.
  const [credentialHost, setCredentialHost] = useState<string | null>(null);
  const [connection, setConnection] = useState<ConnectionState>(idleConnection);
  const [formError, setFormError] = useState('');
  const [submitting, setSubmitting] = useState(false);
  // The previous address's stored password, removed only once the renamed sender is saved.
  const [replacedCredentialKey, setReplacedCredentialKey] = useState<string | undefined>(undefined);
  // Bumped whenever the dialog opens, closes or switches sender, so late answers are dropped.
  const session = useRef(0);
  const running = useRef(false);
  const connectButton = useRef<HTMLButtonElement>(null);
  // The form's body scrolls: each refusal is brought into view, or one asked for from the footer
  // would land below the visible part of the dialog.
  const errorLine = useRef<HTMLDivElement>(null);
  const [refusals, setRefusals] = useState(0);
  useEffect(() => {
    if (refusals > 0) errorLine.current?.scrollIntoView?.({ block: 'nearest' });
  }, [refusals]);
  const refuse = (message: string) => {
    setFormError(message);
    setRefusals((count) => count + 1);
  };

  useEffect(() => {
    session.current += 1;
    const mine = session.current;
    running.current = false;
    if (!open) return;
    const initial = account ? formValuesFromAccount(account) : newFormValues();
    setValues(initial);
    setOpening(initial);
    setPassword('');
    setShowPassword(false);
    setCredentialStored(false);
    setCredentialHost(null);
    setConnection(idleConnection);
    setFormError('');
    setSubmitting(false);
    setReplacedCredentialKey(undefined);
    if (!account || !account.smtpEnabled || account.email.trim() === '') return;
    setConnection({ status: 'checking', message: 'Checking secure credential storage…' });
    SecureCredentialService.exists(addressKey(account.email)).then(
      (result) => {
        if (session.current !== mine) return;
        setCredentialStored(result.credentialExists === true);
        setCredentialHost(hostKey(initial.smtpHost));
        setConnection(idleConnection);
      },
      (error: unknown) => {
        if (session.current !== mine) return;
        setConnection({ status: 'error', message: failureText(error, 'Could not inspect secure credential storage.') });
      },
    );
  }, [open, account]);

  // Cancel, Escape, the backdrop and the close button ask first when something was typed.
  const { requestClose: leave, prompt: discardPrompt } = useDiscardGuard(
    formChanged(values, opening, password !== ''),
    onClose,
    account ? 'this sender account' : 'this new sender account',
  );

  if (!open) return null;

  const editing = Boolean(account);
  const testing = connection.status === 'testing';
  const checking = connection.status === 'checking';
  const busy = submitting || checking || testing;
  const passwordTyped = password !== '';
  const storedCredentialUsable = credentialStored && credentialHost !== null && hostKey(values.smtpHost) === credentialHost;
  const hostChangedSinceStored = credentialStored && !storedCredentialUsable;
  const usesStoredCredential = storedCredentialUsable && !passwordTyped;
  const provider = senderProviderOptions.find((option) => option.value === values.provider) ?? senderProviderOptions[0];
  const security = smtpSecurityOptions.find((option) => option.value === values.smtpSecurity) ?? smtpSecurityOptions[1];

  const edit = (change: (current: SenderAccountFormValues) => SenderAccountFormValues) => {
    setFormError('');
    setValues(change);
  };
  const editSmtp = <K extends SmtpSettingField>(field: K, value: SenderAccountFormValues[K]) => {
    edit((current) => changeSmtpSetting(current, field, value));
    setConnection(idleConnection);
  };
  const editImap = <K extends ImapSettingField>(field: K, value: SenderAccountFormValues[K]) => {
    edit((current) => changeImapSetting(current, field, value));
  };
  // A new address or provider needs its own password.
  const forgetPassword = () => {
    setPassword('');
    setShowPassword(false);
    setCredentialStored(false);
    setCredentialHost(null);
    setConnection(idleConnection);
  };

  const testConnection = async () => {
    if (busy || running.current) return;
    running.current = true;
    const mine = session.current;
    const outcome = await runConnectionTest({
      values,
      password,
      storedCredentialUsable,
      previousEmail: account?.email,
      addressTaken: (key) => isSmtpAddressTaken(useSenderAccountsStore.getState().accounts, key, account?.id),
      onProgress: (state) => {
        if (session.current === mine) setConnection(state);
      },
    });
    if (session.current !== mine) return;
    running.current = false;
    if (outcome.kind === 'refused') {
      refuse(outcome.formError);
      return;
    }
    setValues((current) => ({ ...current, ...outcome.verification }));
    if (outcome.storedForHost !== undefined) {
      setCredentialStored(true);
      setCredentialHost(outcome.storedForHost);
      setPassword('');
      setShowPassword(false);
    }
    if (outcome.verification.smtpVerified) setReplacedCredentialKey(outcome.replacedCredentialKey);
    setConnection(outcome.state);
    // The fields were locked during the test; give the keyboard back its place.
    window.setTimeout(() => connectButton.current?.focus(), 0);
  };

  const submit = async (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    if (busy || running.current) return;
    const refusal = checkIdentity(values) ?? checkSmtp(values, { passwordTyped, storedCredentialUsable });
    if (refusal) {
      refuse(refusal);
      return;
    }
    if (values.smtpEnabled && !values.smtpVerified) {
      refuse('Test and verify the SMTP connection before saving this sender account.');
      return;
    }
    running.current = true;
    const mine = session.current;
    setSubmitting(true);
    const input = senderAccountInputFrom(values);
    let result: AccountActionResult;
    try {
      result = await onSubmit(input);
    } catch (error) {
      result = { success: false, message: failureText(error, '') };
    }
    if (session.current !== mine) return;
    if (!result.success) {
      refuse(result.message || 'Unable to save sender account.');
      setSubmitting(false);
      running.current = false;
      return;
    }
    if (replacedCredentialKey !== undefined && replacedCredentialKey !== input.email) {
      try {
        await SecureCredentialService.remove(replacedCredentialKey);
      } catch (error) {
        if (session.current !== mine) return;
        refuse(
          `The sender account was saved, but the stored password of ${replacedCredentialKey} could not be removed: ${failureText(error, 'Could not remove the secure sender credential.')}`,
        );
        setSubmitting(false);
        running.current = false;
        return;
      }
    }
    if (session.current !== mine) return;
    setSubmitting(false);
    running.current = false;
    onClose();
  };

  const requestClose = () => {
    if (!busy) leave();
  };

  const smtpPreviewTitle = values.smtpVerified
    ? 'SMTP connection verified'
    : credentialStored
      ? 'Secure credential stored'
      : 'SMTP connection not verified';
  const smtpPreviewLine = values.smtpVerifiedAt
    ? `Last verified ${systemLocaleTime(values.smtpVerifiedAt)}`
    : credentialStored
      ? 'A secure SMTP credential is stored for this sender.'
      : 'Run the SMTP connection test before saving.';
  const connectLabel = usesStoredCredential
    ? values.imapEnabled
      ? 'Verify SMTP and sync mailbox'
      : 'Test saved SMTP connection'
    : values.imapEnabled
      ? 'Connect sending and mailbox'
      : 'Test and securely save connection';
  const passwordHint = hostChangedSinceStored
    ? 'The SMTP host changed. Enter the password again: a stored password is only sent to the server that accepted it.'
    : storedCredentialUsable
      ? 'A password is stored securely. Enter a new password only to replace it.'
      : 'The password will be saved securely after successful verification.';
  const mailboxPreviewLine = values.imapVerifiedAt
    ? `Last verified ${systemLocaleTime(values.imapVerifiedAt)}`
    : values.lastMailboxSyncError ||
      'Use the SMTP connection button above. Velmora will immediately test this mailbox using the same saved credential.';

  const dialog = (
    <ModalBackdrop onClose={requestClose} closeOnEscape={!busy} closeOnBackdrop={!busy}>
      <div className="account-form-modal ui-dialog" role="dialog" aria-modal="true" aria-labelledby="account-form-title">
        <header className="account-form-header ui-dialog-header ui-dialog-header-bar">
          <div>
            <span className="account-form-kicker ui-dialog-kicker">{editing ? 'Update sender identity' : 'New sender identity'}</span>
            <h2 id="account-form-title">{editing ? 'Edit sender account' : 'Add sender account'}</h2>
          </div>
          <button type="button" className="modal-close-button" aria-label="Close sender account form" disabled={busy} onClick={requestClose}>
            <X size={18} aria-hidden="true" />
          </button>
        </header>

        <form className="account-form" onSubmit={submit} noValidate>
          <div className="account-form-body">
            <fieldset className="account-form-fields" disabled={testing || submitting}>
              <section className="form-section">
                <FormSectionHeading icon={<UserRound size={18} />} title="Sender identity" description="Define the name and email recipients will see." />
                <div className="form-grid">
                  <label className="form-field">
                    <span>Account name *</span>
                    <input
                      autoFocus
                      data-autofocus
                      value={values.name}
                      placeholder="Customer Support"
                      onChange={(event) => edit((current) => ({ ...current, name: event.target.value }))}
                    />
                  </label>
                  <label className="form-field">
                    <span>Sender email *</span>
                    <input
                      type="email"
                      value={values.email}
                      placeholder="support@yourcompany.com"
                      onChange={(event) => {
                        const email = event.target.value;
                        edit((current) => changeSenderEmail(current, email));
                        forgetPassword();
                      }}
                    />
                  </label>
                </div>
              </section>

              <section className="form-section">
                <FormSectionHeading icon={<Mail size={18} />} title="Email provider" description="Choose the service powering this sender." />
                <label className="form-field">
                  <span>Provider</span>
                  <select
                    value={values.provider}
                    onChange={(event) => {
                      const chosen = event.target.value as ProviderId;
                      edit((current) => chooseProvider(current, chosen));
                      forgetPassword();
                    }}
                  >
                    {senderProviderOptions.map((option) => (
                      <option key={option.value} value={option.value}>
                        {option.label}
                      </option>
                    ))}
                  </select>
                </label>
                <div className="account-provider-preview">
                  <span className="account-color-mark" style={{ background: values.color }} aria-hidden="true" />
                  <div>
                    <strong>{provider.label}</strong>
                    <p>{provider.description}</p>
                  </div>
                </div>
              </section>

              <section className="form-section">
                <FormSectionHeading icon={<Gauge size={18} />} title="Sending configuration" description="Set the account limit and enabled services." />
                <label className="form-field">
                  <span>Daily sending limit</span>
                  <input
                    type="number"
                    min={1}
                    max={100000}
                    value={shownNumber(values.dailyLimit)}
                    onChange={(event) => {
                      const limit = numberFrom(event.target.value);
                      edit((current) => ({ ...current, dailyLimit: limit }));
                    }}
                  />
                </label>
                <div className="account-switch-grid">
                  <SwitchCard
                    label="SMTP sending"
                    description="Allow Velmora to send through this account."
                    checked={values.smtpEnabled}
                    onChange={(checked) => {
                      edit((current) => switchSmtp(current, checked));
                      setConnection(idleConnection);
                    }}
                  />
                  <SwitchCard
                    label="Mailbox sync"
                    description="Read replies, bounces and delivery notices."
                    checked={values.imapEnabled}
                    onChange={(checked) => edit((current) => switchMailboxSync(current, checked))}
                  />
                  <SwitchCard
                    label="Email warmup"
                    description="Save this sender for the Warm-up module."
                    checked={values.warmupEnabled}
                    onChange={(checked) => edit((current) => ({ ...current, warmupEnabled: checked }))}
                  />
                </div>
              </section>

              {values.smtpEnabled ? (
                <section className="form-section">
                  <FormSectionHeading icon={<Server size={18} />} title="SMTP server" description="Connect this sender to its outgoing mail server." />
                  <div className="form-grid">
                    <label className="form-field">
                      <span>SMTP host *</span>
                      <input value={values.smtpHost} placeholder="smtp.yourcompany.com" onChange={(event) => editSmtp('smtpHost', event.target.value)} />
                    </label>
                    <label className="form-field">
                      <span>SMTP port *</span>
                      <input
                        type="number"
                        min={1}
                        max={65535}
                        placeholder="587"
                        value={shownNumber(values.smtpPort)}
                        onChange={(event) => editSmtp('smtpPort', numberFrom(event.target.value))}
                      />
                    </label>
                    <label className="form-field">
                      <span>SMTP username *</span>
                      <input value={values.smtpUsername} placeholder="you@yourcompany.com" onChange={(event) => editSmtp('smtpUsername', event.target.value)} />
                    </label>
                    <div className="form-field">
                      <span>
                        <label htmlFor="account-form-password">Password / app password</label>
                      </span>
                      <div className="account-password-field">
                        <input
                          id="account-form-password"
                          type={showPassword ? 'text' : 'password'}
                          autoComplete="new-password"
                          value={password}
                          placeholder={storedCredentialUsable ? 'Stored securely' : 'Enter SMTP password'}
                          onChange={(event) => {
                            setPassword(event.target.value);
                            edit(voidSmtpVerification);
                            setConnection(idleConnection);
                          }}
                        />
                        <button
                          type="button"
                          className="account-password-toggle"
                          aria-label={showPassword ? 'Hide SMTP password' : 'Show SMTP password'}
                          onClick={() => setShowPassword((shown) => !shown)}
                        >
                          {showPassword ? <EyeOff size={16} aria-hidden="true" /> : <Eye size={16} aria-hidden="true" />}
                        </button>
                      </div>
                      <small className="form-field-helper">{passwordHint}</small>
                    </div>
                    <label className="form-field">
                      <span>Connection security</span>
                      <select value={values.smtpSecurity} onChange={(event) => editSmtp('smtpSecurity', event.target.value as SmtpSecurity)}>
                        {smtpSecurityOptions.map((option) => (
                          <option key={option.value} value={option.value}>
                            {option.label}
                          </option>
                        ))}
                      </select>
                      <small className="form-field-helper">{security.description}</small>
                    </label>
                  </div>
                  <StatusPreview
                    className="account-smtp-preview"
                    color={values.smtpVerified ? verifiedColor : values.color}
                    busy={busy}
                    icon={<ShieldCheck size={16} />}
                    title={smtpPreviewTitle}
                    line={smtpPreviewLine}
                  />
                  <ConnectionStateLine state={connection} />
                  <div className="account-connect-row">
                    <AppButton ref={connectButton} variant="secondary" loading={testing} disabled={busy} onClick={() => void testConnection()}>
                      {connectLabel}
                    </AppButton>
                  </div>
                </section>
              ) : null}

              {values.imapEnabled ? (
                <section className="form-section">
                  <FormSectionHeading
                    icon={<Inbox size={18} />}
                    title="Mailbox sync"
                    description="Velmora automatically reuses the same secure account credential for replies, bounces and delivery notifications."
                  />
                  <div className="form-grid">
                    <label className="form-field">
                      <span>IMAP host *</span>
                      <input value={values.imapHost} placeholder="imap.yourcompany.com" onChange={(event) => editImap('imapHost', event.target.value)} />
                    </label>
                    <label className="form-field">
                      <span>IMAP port *</span>
                      <input
                        type="number"
                        min={1}
                        max={65535}
                        placeholder="993"
                        value={shownNumber(values.imapPort)}
                        onChange={(event) => editImap('imapPort', numberFrom(event.target.value))}
                      />
                    </label>
                    <label className="form-field account-form-wide">
                      <span>IMAP username *</span>
                      <input value={values.imapUsername} placeholder="you@yourcompany.com" onChange={(event) => editImap('imapUsername', event.target.value)} />
                      <small className="form-field-helper">
                        No second password is required. Velmora tests SMTP first, securely saves the credential, and then connects IMAP automatically.
                      </small>
                    </label>
                  </div>
                  <StatusPreview
                    className="account-mailbox-preview"
                    color={values.imapVerified ? verifiedColor : values.color}
                    icon={<Inbox size={16} />}
                    title={values.imapVerified ? 'Mailbox sync connected' : 'Mailbox sync will connect automatically'}
                    line={mailboxPreviewLine}
                  />
                </section>
              ) : null}

              <section className="form-section">
                <FormSectionHeading icon={<PenLine size={18} />} title="Email signature" description="Add the signature appended to outgoing messages." />
                <label className="form-field">
                  <textarea
                    aria-label="Email signature"
                    rows={5}
                    value={values.signature}
                    placeholder={'Best regards,\nAlex Morgan\nCustomer Success, Northwind'}
                    onChange={(event) => edit((current) => ({ ...current, signature: event.target.value }))}
                  />
                </label>
              </section>

              <section className="form-section">
                <FormSectionHeading icon={<Palette size={18} />} title="Account color" description="Choose a visual marker." />
                <div className="account-color-options">
                  {senderAccountColors.map((color) => (
                    <button
                      key={color}
                      type="button"
                      className={`account-color-option${values.color === color ? ' selected' : ''}`}
                      style={{ background: color }}
                      aria-label={`Select color ${color}`}
                      aria-pressed={values.color === color}
                      onClick={() => edit((current) => ({ ...current, color }))}
                    />
                  ))}
                </div>
              </section>
            </fieldset>

            {formError ? (
              <div ref={errorLine} className="form-error account-form-error" role="alert">
                {formError}
              </div>
            ) : null}
          </div>

          <footer className="account-form-footer">
            <AppButton variant="secondary" disabled={busy} onClick={requestClose}>
              Cancel
            </AppButton>
            <AppButton type="submit" loading={submitting} disabled={checking || testing}>
              {editing ? 'Save changes' : 'Add sender account'}
            </AppButton>
          </footer>
        </form>
      </div>
    </ModalBackdrop>
  );

  return (
    <>
      {dialog}
      {discardPrompt}
    </>
  );
}
