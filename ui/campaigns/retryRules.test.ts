import { describe, expect, it } from 'vitest';
import type { DeliveryErrorType } from '../delivery/deliveryTypes';
import { canRetryDeliberately, heldBackNotes, isRetryable, retryHoldOf } from './retryRules';
import { record } from '../delivery/testDeliveryFixtures';

const error = (type: DeliveryErrorType, message: string) => ({ type, message, occurredAt: '2025-03-01T10:00:00.000Z' });
const failed = (type: DeliveryErrorType, message: string, attempts = 1) =>
  record('c', 'a@x.io', { status: 'failed', attempts, maxAttempts: 3, lastError: error(type, message) });

// Failure texts as the core and the providers gave them.
const UNKNOWN_USER =
  'The SMTP server rejected or failed to send the email: Failed sending data to the peer: RCPT failed: 550; the server replied: 550 5.1.1 <reject-1@example.com>: Recipient address rejected: User unknown in local recipient table';
const TEMPORARY_LOOKUP =
  'The SMTP server rejected or failed to send the email: Failed sending data to the peer: RCPT failed: 451; the server replied: 451 4.3.0 <busy-1@example.com>: Temporary lookup failure, try again later';

describe('what "Retry failed" resends and what a single retry may resend', () => {
  it.each([
    ['a network failure', failed('network', 'Timed out'), null, true, true],
    ['an unknown user (550 5.1.1)', failed('recipient', UNKNOWN_USER), 'permanent-recipient', false, false],
    ['a provider refusing the address', failed('recipient', 'Invalid To address'), 'permanent-recipient', false, false],
    ['a temporary recipient failure (451 4.3.0)', failed('recipient', TEMPORARY_LOOKUP), null, true, true],
    ['a full mailbox (452 4.2.2)', failed('recipient', '452 4.2.2 Mailbox full'), null, true, true],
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
  });
});
