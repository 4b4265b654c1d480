// Delivery, preflight and mailbox-sync outcomes booked on a sender, and the health they give:
// one failed delivery "warning", two or more in a row "needs-attention"; an accepted delivery
// "healthy" (the streak ends); a failed preflight "needs-attention"; a passed one "healthy", or
// "warning" while a failure streak is open.

import { withoutAbsent } from './records';
import type { MailboxSyncStateUpdate, PreflightResult, SenderAccount } from './types';

function optionalText(value: string | undefined): string | undefined {
  const trimmed = typeof value === 'string' ? value.trim() : '';
  return trimmed === '' ? undefined : trimmed;
}


export function applyDeliveryAccepted(account: SenderAccount, now: Date): SenderAccount {
  const at = now.toISOString();
  return {
    ...account,
    healthStatus: 'healthy',
    totalDeliveryAttempts: (account.totalDeliveryAttempts ?? 0) + 1,
    acceptedDeliveries: (account.acceptedDeliveries ?? 0) + 1,
    consecutiveFailures: 0,
    lastSuccessfulSendAt: at,
    updatedAt: at,
  };
}

export function applyDeliveryFailure(account: SenderAccount, reason: string, now: Date): SenderAccount {
  const at = now.toISOString();
  const streak = (account.consecutiveFailures ?? 0) + 1;
  return {
    ...account,
    healthStatus: streak >= 2 ? 'needs-attention' : 'warning',
    totalDeliveryAttempts: (account.totalDeliveryAttempts ?? 0) + 1,
    failedDeliveryAttempts: (account.failedDeliveryAttempts ?? 0) + 1,
    consecutiveFailures: streak,
    lastFailureAt: at,
    updatedAt: at,
    lastFailureReason: optionalText(reason) ?? 'Unknown provider failure.',
  };
}

export function applyPreflightResult(account: SenderAccount, result: PreflightResult, now: Date): SenderAccount {
  const at = now.toISOString();
  const message = typeof result.message === 'string' ? result.message.trim() : '';
  let oauthLastError = account.oauthLastError;
  if (result.success) oauthLastError = undefined;
  else if (account.connectionMethod === 'oauth') oauthLastError = message;
  return withoutAbsent({
    ...account,
    healthStatus: !result.success ? 'needs-attention' : (account.consecutiveFailures ?? 0) > 0 ? 'warning' : 'healthy',
    lastPreflightAt: at,
    lastPreflightSuccessful: result.success,
    lastPreflightMessage: message,
    oauthLastError,
    updatedAt: at,
  });
}

export function applyMailboxSyncState(account: SenderAccount, update: MailboxSyncStateUpdate, now: Date): SenderAccount {
  return withoutAbsent({
    ...account,
    lastMailboxSyncAt: update.syncedAt ?? account.lastMailboxSyncAt,
    lastMailboxSyncError: optionalText(update.error),
    updatedAt: now.toISOString(),
  });
}
