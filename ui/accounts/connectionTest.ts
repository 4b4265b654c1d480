// The sender form's one connection button: test SMTP (with the typed password, or with the stored
// one), store a typed password only after the server accepted it, then test the mailbox with
// that same stored password.

import {
  addressKey,
  checkIdentity,
  checkImap,
  checkSmtp,
  hostKey,
  imapTestConfiguration,
  smtpTestConfiguration,
  type ConnectionState,
  type SenderAccountFormValues,
} from './accountForm';
import { failureText } from '../senders/commandFailure';
import { DUPLICATE_SENDER_MESSAGE, EDITED_SENDER_CLASH_MESSAGE } from '../senders/senderAccountsStore';
import { ImapService, SecureCredentialService, SmtpService } from '../senders/mailCommands';

export interface ConnectionTestRequest {
  values: SenderAccountFormValues;
  // The password typed in the dialog; empty to use the stored one.
  password: string;
  // A password is stored for the address and may be sent to the host now in the form.
  storedCredentialUsable: boolean;
  // The address of the sender being edited, none when adding one.
  previousEmail?: string;
  // Another sender already uses this address (trimmed, lower-cased): the test stops before it
  // stores anything, since the stored password under that address is the other sender's.
  addressTaken?: (key: string) => boolean;
  // Told each time the test moves to its next stage.
  onProgress: (state: ConnectionState) => void;
  now?: () => Date;
}

// The verification fields the test sets on the form values.
export type VerificationFields = Pick<
  SenderAccountFormValues,
  'smtpVerified' | 'smtpVerifiedAt' | 'imapVerified' | 'imapVerifiedAt' | 'lastMailboxSyncError'
>;

export type ConnectionTestOutcome =
  // A check failed before anything was sent; the text belongs in the form's error line.
  | { kind: 'refused'; formError: string }
  | {
      kind: 'finished';
      state: ConnectionState;
      verification: Partial<VerificationFields>;
      // The typed password is now stored under the address, bound to this host.
      storedForHost?: string;
      // When the address of an edited sender changed: the key whose stored password is to be
      // removed once the edited sender has been saved under its new address.
      replacedCredentialKey?: string;
    };

const unknownSmtpFailure = 'An unknown SMTP connection error occurred.';
const smtpRejected = 'The SMTP server rejected the connection test.';
const mailboxFailure = 'Mailbox sync could not be verified.';

function clearedVerification(): Partial<VerificationFields> {
  return { smtpVerified: false, smtpVerifiedAt: undefined, imapVerified: false, imapVerifiedAt: undefined };
}

interface MailboxOutcome {
  verified: boolean;
  verifiedAt?: string;
  note: string;
}

async function testMailbox(key: string, values: SenderAccountFormValues, now: () => Date): Promise<MailboxOutcome> {
  try {
    const result = await ImapService.testSavedConnection(key, imapTestConfiguration(values));
    if (!result.success) return { verified: false, note: result.message || mailboxFailure };
    const count =
      typeof result.messageCount === 'number' && Number.isFinite(result.messageCount)
        ? `; ${result.messageCount.toLocaleString()} messages are currently visible in INBOX`
        : '';
    return { verified: true, verifiedAt: now().toISOString(), note: `Mailbox sync connected automatically${count}.` };
  } catch (error) {
    return { verified: false, note: failureText(error, mailboxFailure) };
  }
}

export async function runConnectionTest(request: ConnectionTestRequest): Promise<ConnectionTestOutcome> {
  const { values, password, storedCredentialUsable, onProgress } = request;
  const now = request.now ?? (() => new Date());
  const passwordTyped = password !== '';

  const refusal = checkIdentity(values) ?? checkSmtp(values, { passwordTyped, storedCredentialUsable }) ?? checkImap(values);
  if (refusal) return { kind: 'refused', formError: refusal };

  const key = addressKey(values.email);
  if (request.addressTaken?.(key)) {
    return { kind: 'refused', formError: request.previousEmail === undefined ? DUPLICATE_SENDER_MESSAGE : EDITED_SENDER_CLASH_MESSAGE };
  }
  const useStored = storedCredentialUsable && !passwordTyped;
  onProgress({
    status: 'testing',
    message: useStored ? 'Testing the saved secure SMTP credential…' : 'Testing the SMTP connection…',
  });
  const configuration = smtpTestConfiguration(values, password);

  let storedForHost: string | undefined;
  try {
    const result = useStored
      ? await SecureCredentialService.testSavedConnection(key, configuration)
      : await SmtpService.testConnection(configuration);
    if (!result.success) {
      return {
        kind: 'finished',
        state: { status: 'error', message: result.message || smtpRejected },
        verification: { smtpVerified: false, smtpVerifiedAt: undefined },
      };
    }
    if (!useStored) {
      // Stored for the SMTP server just verified and the mailbox about to be tested: the core
      // hands the stored password to no other server, so an edited host or user needs it typed again.
      const imap = values.imapEnabled ? imapTestConfiguration(values) : undefined;
      await SecureCredentialService.save(key, password, {
        smtp: { host: configuration.host, port: configuration.port, username: configuration.username },
        imap: imap && { host: imap.host, port: imap.port, username: imap.username },
      });
      storedForHost = hostKey(configuration.host);
    }
  } catch (error) {
    return {
      kind: 'finished',
      state: { status: 'error', message: failureText(error, unknownSmtpFailure) },
      verification: clearedVerification(),
    };
  }

  const previousKey = request.previousEmail === undefined ? '' : addressKey(request.previousEmail);
  const replacedCredentialKey = previousKey !== '' && previousKey !== key ? previousKey : undefined;

  const smtpVerifiedAt = now().toISOString();
  if (!values.imapEnabled) {
    return {
      kind: 'finished',
      state: { status: 'success', message: 'SMTP connection verified and the credential was stored securely.' },
      verification: { smtpVerified: true, smtpVerifiedAt, imapVerified: false, imapVerifiedAt: undefined, lastMailboxSyncError: undefined },
      storedForHost,
      replacedCredentialKey,
    };
  }

  onProgress({ status: 'testing', message: 'SMTP verified. Connecting Mailbox sync automatically with the same secure credential…' });
  const mailbox = await testMailbox(key, values, now);
  return {
    kind: 'finished',
    state: { status: mailbox.verified ? 'success' : 'error', message: `SMTP connection verified. ${mailbox.note}` },
    verification: {
      smtpVerified: true,
      smtpVerifiedAt,
      imapVerified: mailbox.verified,
      imapVerifiedAt: mailbox.verifiedAt,
      lastMailboxSyncError: mailbox.verified ? undefined : mailbox.note,
    },
    storedForHost,
    replacedCredentialKey,
  };
}
