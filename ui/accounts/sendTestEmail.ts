// One plain-text message through a saved sender, sent exactly as a campaign delivery is sent, to
// prove that its stored password or OAuth connection works. It changes nothing in the store.

import { isEmailAddress } from './accountForm';
import { failureText } from '../senders/commandFailure';
import type { SendEmailRequest } from '../senders/mailTypes';
import { getSenderTransportLabel } from '../senders/providerCatalog';
import { withCredential } from '../senders/credentialState';
import { checkReadiness, send } from '../senders/sendingService';
import type { SenderAccount } from '../senders/types';

export interface TestEmailFields {
  toEmail: string;
  toName: string;
  subject: string;
  message: string;
}

export type TestEmailState = { status: 'idle' | 'sending' | 'success' | 'error'; message: string };

export function testEmailDefaults(account: SenderAccount): TestEmailFields {
  const label = getSenderTransportLabel(account);
  return {
    toEmail: account.email,
    toName: account.name,
    subject: `Connection test — ${label}`,
    message: [
      'This is a sender connection test.',
      '',
      `Sender: ${account.name}`,
      `Sender email: ${account.email}`,
      '',
      `If you received this message, the saved ${label} connection is working correctly.`,
    ].join('\n'),
  };
}

// The sender's readiness as every view judges it: its record, and whether its password is stored
// (`credentials`, by account key, as the credential record last saw it).
export function testSenderReadiness(account: SenderAccount, credentials: Readonly<Record<string, boolean>> = {}) {
  return withCredential(checkReadiness(account), credentials);
}

export function checkTestEmail(account: SenderAccount, fields: TestEmailFields, credentials: Readonly<Record<string, boolean>> = {}): string | null {
  if (!testSenderReadiness(account, credentials).ready) return 'This sender account is not ready for provider delivery. Verify or reconnect it first.';
  const to = fields.toEmail.trim();
  if (to === '') return 'Recipient email is required.';
  if (!isEmailAddress(to)) return 'Enter a valid recipient email address.';
  if (fields.subject.trim() === '') return 'Test email subject is required.';
  if (fields.message.trim() === '') return 'Test email message is required.';
  return null;
}

export function testEmailRequest(account: SenderAccount, fields: TestEmailFields): SendEmailRequest {
  const toName = fields.toName.trim();
  return {
    account,
    fromName: account.name,
    fromEmail: account.email,
    ...(toName === '' ? {} : { toName }),
    toEmail: fields.toEmail.trim(),
    replyToEmail: account.email,
    subject: fields.subject.trim(),
    plainText: fields.message,
  };
}

// The final state of one send: the checks first, then the sending service.
export async function sendTestEmail(account: SenderAccount, fields: TestEmailFields, credentials: Readonly<Record<string, boolean>> = {}): Promise<TestEmailState> {
  const refusal = checkTestEmail(account, fields, credentials);
  if (refusal) return { status: 'error', message: refusal };
  try {
    const result = await send(testEmailRequest(account, fields));
    if (!result.success) return { status: 'error', message: result.message || 'The selected provider did not accept the test email.' };
    return { status: 'success', message: result.message || 'Test email sent successfully.' };
  } catch (error) {
    return { status: 'error', message: failureText(error, 'An unknown test-email error occurred.') };
  }
}
