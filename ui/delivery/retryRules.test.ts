import { describe, expect, it } from 'vitest';
import type { DeliveryErrorType } from './deliveryTypes';
import { canRetryDeliberately, deliberateRetryRefusal, heldBackNotes, isRetryable, retryHoldOf } from './retryRules';
import { record } from '../testing/deliveryFixtures';

const error = (type: DeliveryErrorType, message: string) => ({ type, message, occurredAt: '2025-03-01T10:00:00.000Z' });
const failed = (type: DeliveryErrorType, message: string, attempts = 1) =>
  record('c', 'a@x.io', { status: 'failed', attempts, maxAttempts: 3, lastError: error(type, message) });

// Failure texts as the core gave them against the loopback SMTP peer (tests/peers/smtpd.py), and
// as the providers word them.
const PREFIX = 'The SMTP server rejected or failed to send the email: ';
const UNKNOWN_USER = `${PREFIX}the server permanently refused RCPT TO; the server replied: 550 5.1.1 <reject-26-6420@example.test>: Recipient address rejected: User unknown in local recipient table`;
const TEMPORARY_LOOKUP = `${PREFIX}the server temporarily refused RCPT TO; the server replied: 451 4.3.0 <busy-11-6420@example.test>: Temporary lookup failure, try again later`;
const OVER_QUOTA = `${PREFIX}the server temporarily refused RCPT TO; the server replied: 452 4.2.2 <overquota-16-6420@example.test>: Mailbox is over quota, try again later`;
const MAILBOX_FULL = `${PREFIX}the server permanently refused the message after receiving it; the server replied: 552 5.2.2 Mailbox full: the recipient is over quota`;
const CONTENT_BLOCKED = `${PREFIX}the server permanently refused the message after receiving it; the server replied: 552 5.7.0 This message was blocked because its content presents a potential security issue`;
const SPAM = `${PREFIX}the server permanently refused the message after receiving it; the server replied: 550 5.7.1 Message rejected as spam by the content filter`;
const DEFERRED = `${PREFIX}the server temporarily refused the message after receiving it; the server replied: 451 4.3.0 Error: queue file write error, try again later`;

describe('what "Retry failed" resends and what a single retry may resend', () => {
  it.each([
    ['a network failure', failed('network', 'Timed out'), null, true, true],
    ['an unknown user (550 5.1.1)', failed('recipient', UNKNOWN_USER), 'permanent-recipient', false, false],
    ['a provider refusing the address', failed('recipient', 'Invalid To address'), 'permanent-recipient', false, false],
    ['a temporary recipient failure (451 4.3.0)', failed('recipient', TEMPORARY_LOOKUP), null, true, true],
    ['a full mailbox (452 4.2.2)', failed('recipient', '452 4.2.2 Mailbox full'), null, true, true],
    ['a mailbox over quota for now (452 4.2.2)', failed('recipient', OVER_QUOTA), null, true, true],
    ['a full mailbox for good (552 5.2.2)', failed('recipient', MAILBOX_FULL), 'permanent-recipient', false, false],
    ['a content block (552 5.7.0)', failed('recipient', CONTENT_BLOCKED), 'permanent-content', false, false],
    ['a spam filter (550 5.7.1)', failed('recipient', SPAM), 'permanent-content', false, false],
    ['a content check for now (451 4.7.1)', failed('recipient', '451 4.7.1 Message held for content review, try again later'), null, true, true],
    ['a temporary refusal after the message (451 4.3.0)', failed('smtp', DEFERRED), null, true, true],
    ['an unconfirmed hand-over', failed('unconfirmed', 'No reply after the end of the message.'), 'unconfirmed', false, true],
    ['an authentication failure', failed('authentication', '535 5.7.8 Authentication credentials invalid'), 'authentication', false, false],
    ['an unconfirmed hand-over with no attempts left', failed('unconfirmed', 'No reply.', 3), 'unconfirmed', false, false],
    ['a sent record', record('c', 'a@x.io', { status: 'sent', attempts: 1, maxAttempts: 3 }), null, false, false],
  ])('%s', (_name, given, hold, inRetryAll, deliberate) => {
    expect(retryHoldOf(given)).toBe(hold);
    expect(isRetryable(given)).toBe(inRetryAll);
    expect(canRetryDeliberately(given)).toBe(deliberate);
  });

  it('the report says why records are left out of "Retry failed"', () => {
    expect(heldBackNotes([failed('network', 'Timed out')])).toEqual([]);
    expect(heldBackNotes([failed('recipient', UNKNOWN_USER), failed('recipient', UNKNOWN_USER), failed('unconfirmed', 'No reply.')])).toEqual([
      '2 recipients are not in “Retry failed”: the receiving server refused the address permanently, so another send cannot succeed.',
      "1 recipient is not in “Retry failed”: the server never confirmed the hand-over, so the message may already have been delivered. Use the record's own Retry to send it again deliberately.",
    ]);
    expect(heldBackNotes([failed('recipient', CONTENT_BLOCKED), failed('recipient', SPAM), failed('recipient', MAILBOX_FULL)])).toEqual([
      '1 recipient is not in “Retry failed”: the receiving server refused the address permanently, so another send cannot succeed.',
      '2 recipients are not in “Retry failed”: the receiving server refused the message for its content permanently, so the same message cannot succeed.',
    ]);
  });

  it('a single retry of a permanent refusal says whose it was', () => {
    expect(deliberateRetryRefusal(failed('recipient', UNKNOWN_USER))).toBe('The receiving server refused a@x.io permanently; another send cannot succeed.');
    expect(deliberateRetryRefusal(failed('recipient', CONTENT_BLOCKED))).toBe(
      'The receiving server refused the message to a@x.io for its content permanently; the same message cannot succeed.',
    );
    expect(deliberateRetryRefusal(failed('recipient', OVER_QUOTA))).toBeNull();
  });
});
