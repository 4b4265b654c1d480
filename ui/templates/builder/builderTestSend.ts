// A test of the builder's message through one of the user's own senders, by the same sending
// service a campaign uses. Merge tags are filled with the preview's sample values, so the test
// shows what a recipient would read; the sender's counters are left alone.

import type { SendEmailRequest, SenderAccount } from '../../accounts';
import { renderMergeTagPreview } from '../mergeFields';
import type { BuilderMessageFields } from './builderTypes';
import { isTestRecipient, TEST_MESSAGES } from './builderExports';

export const SENDER_TEST_MESSAGES = {
  noSender: 'Choose a ready sender account for the test.',
  sent: 'Test email sent.',
  refused: 'The sender did not accept the test email.',
} as const;

export function builderTestRequest(
  account: SenderAccount,
  recipient: string,
  html: string,
  fields: Pick<BuilderMessageFields, 'subject' | 'plainTextContent'>,
  bodyText: string,
): SendEmailRequest | string {
  if (!isTestRecipient(recipient)) return TEST_MESSAGES.invalidRecipient;
  const plainText = renderMergeTagPreview(fields.plainTextContent || bodyText || 'Velmora email test');
  return {
    account,
    fromName: account.name,
    fromEmail: account.email,
    toEmail: recipient.trim(),
    replyToEmail: account.email,
    subject: renderMergeTagPreview(fields.subject.trim() || 'Velmora test email'),
    plainText,
    html: renderMergeTagPreview(html),
  };
}
