// One mailbox sync of one sender: both inbox scans side by side, then every new bounce and reply
// handed to the delivery reports and the contacts, and the outcome booked on the sender.
//
// The service keeps no state. Which events were applied already is the delivery-report store's
// to remember, so a sync that sees the same messages again changes nothing twice.

import { useSenderAccountsStore, type ImapConfiguration, type MailboxSyncStateUpdate, type SenderAccount } from '../senders';
import { useContactStore, type ContactReplyDetails } from '../contacts';
import {
  replyTime,
  useDeliveryReportsStore,
  type MailboxBounceEvent,
  type MailboxReplyEvent,
  type MailboxScanWindow,
  type ReconciliationResult,
} from '../delivery';
import { DEFAULT_SCAN_COUNT, MailboxBounceScanner, MailboxReplyScanner } from './mailboxScanners';
import type { MailboxBounceScanResult, MailboxReplyScanResult, MailboxSyncResult } from './mailboxTypes';
import { isBlank } from '../kit';

export const SYNC_NOT_ENABLED_MESSAGE = 'Mailbox sync is not enabled and verified for this sender.';
export const INCOMPLETE_IMAP_MESSAGE = 'The sender has an incomplete IMAP configuration.';
export const UNKNOWN_SYNC_ERROR_MESSAGE = 'An unknown mailbox sync error occurred.';
export const SCAN_TIMEOUT_SECONDS = 30;

// The store actions a sync uses, each read at the moment it is called.
export interface MailboxSyncDependencies {
  reconcileBounce(event: MailboxBounceEvent): ReconciliationResult;
  reconcileReply(event: MailboxReplyEvent): ReconciliationResult;
  // The event ids this sync saw, so that none is forgotten while it is in the sender's window.
  rememberScanWindow(accountId: string, window: MailboxScanWindow): void;
  markContactBouncedByEmail(address: string): number;
  markContactRepliedByEmail(address: string, details: ContactReplyDetails): number;
  updateMailboxSyncState(accountId: string, update: MailboxSyncStateUpdate): void;
  scanBounces(email: string, configuration: ImapConfiguration, count: number): Promise<MailboxBounceScanResult>;
  scanReplies(email: string, configuration: ImapConfiguration, count: number): Promise<MailboxReplyScanResult>;
  // Settles once the delivery reports and the contacts have loaded: events are applied only
  // then, so none is lost to a store that is still loading and the counts are true.
  storesLoaded?(): Promise<void>;
  now(): Date;
}

// The IMAP settings the scans log in with, or the reason the sender cannot be synced. Host and
// user name go as stored: the core trims them.
export function syncConfiguration(account: SenderAccount): ImapConfiguration | string {
  if (!account.imapEnabled || !account.imapVerified) return SYNC_NOT_ENABLED_MESSAGE;
  if (isBlank(account.imapHost) || isBlank(account.imapUsername) || !account.imapPort || !account.imapSecurity) return INCOMPLETE_IMAP_MESSAGE;
  return {
    host: account.imapHost!,
    port: account.imapPort,
    username: account.imapUsername!,
    security: account.imapSecurity,
    timeoutSeconds: SCAN_TIMEOUT_SECONDS,
  };
}

function syncFailureText(reason: unknown): string {
  return reason instanceof Error && reason.message !== '' ? reason.message : UNKNOWN_SYNC_ERROR_MESSAGE;
}

// Runs both scans at once and waits for both; the failure that came first wins.
async function scanBoth(
  deps: MailboxSyncDependencies,
  email: string,
  configuration: ImapConfiguration,
  count: number,
): Promise<[MailboxBounceScanResult, MailboxReplyScanResult]> {
  const failures: unknown[] = [];
  const settle = <T>(scan: () => Promise<T>): Promise<T | null> =>
    Promise.resolve()
      .then(scan)
      .catch((reason: unknown) => {
        failures.push(reason);
        return null;
      });
  const bounces = settle(() => deps.scanBounces(email, configuration, count));
  const replies = settle(() => deps.scanReplies(email, configuration, count));
  const [bounceResult, replyResult] = await Promise.all([bounces, replies]);
  if (failures.length > 0 || !bounceResult || !replyResult) throw failures[0];
  return [bounceResult, replyResult];
}

function listOf<T>(value: readonly T[] | undefined): readonly T[] {
  return Array.isArray(value) ? value : [];
}

async function applyEvents(
  deps: MailboxSyncDependencies,
  account: SenderAccount,
  configuration: ImapConfiguration,
  count: number,
): Promise<MailboxSyncResult> {
  const [bounceScan, replyScan] = await scanBoth(deps, account.email, configuration, count);
  await deps.storesLoaded?.();
  const bounceEvents = listOf(bounceScan.bounceEvents);
  const replyEvents = listOf(replyScan.replyEvents);
  const result: MailboxSyncResult = {
    accountId: account.id,
    scannedMessages: Math.max(bounceScan.scannedMessages, replyScan.scannedMessages),
    detectedBounces: bounceEvents.length,
    detectedReplies: replyEvents.filter((event) => event.replyType === 'human').length,
    detectedAutoReplies: replyEvents.filter((event) => event.replyType === 'auto-reply').length,
    reconciledDeliveries: 0,
    reconciledReplies: 0,
    suppressedContacts: 0,
    message: `${bounceScan.message} ${replyScan.message}`,
  };

  for (const event of bounceEvents) {
    const reconciled = deps.reconcileBounce(event);
    if (!reconciled.processed) continue;
    // The contact is suppressed even when no delivery record matched the bounce.
    const changed = deps.markContactBouncedByEmail(event.recipientEmail);
    result.reconciledDeliveries += reconciled.matchedRecords;
    result.suppressedContacts += changed;
  }

  for (const event of replyEvents) {
    const reconciled = deps.reconcileReply(event);
    result.reconciledReplies += reconciled.matchedRecords;
    // Automatic replies never change a contact.
    if (!reconciled.processed || !reconciled.humanReply) continue;
    const repliedAt = replyTime(event.receivedAt, deps.now());
    result.suppressedContacts += deps.markContactRepliedByEmail(event.senderEmail, { repliedAt, subject: event.subject, preview: event.preview });
  }

  deps.rememberScanWindow(account.id, {
    bounceEventIds: bounceEvents.map((event) => event.eventId),
    replyEventIds: replyEvents.map((event) => event.eventId),
  });
  deps.updateMailboxSyncState(account.id, { syncedAt: deps.now().toISOString() });
  return result;
}

export interface MailboxSync {
  syncAccount(account: SenderAccount, count?: number): Promise<MailboxSyncResult>;
}

export function createMailboxSyncService(deps: MailboxSyncDependencies): MailboxSync {
  return {
    async syncAccount(account, count = DEFAULT_SCAN_COUNT) {
      // The preconditions are not booked on the account: its previous sync state stays.
      const configuration = syncConfiguration(account);
      if (typeof configuration === 'string') throw new Error(configuration);
      try {
        return await applyEvents(deps, account, configuration, count);
      } catch (reason) {
        const text = syncFailureText(reason);
        deps.updateMailboxSyncState(account.id, { error: text });
        throw new Error(text);
      }
    },
  };
}

// The application's stores and the core's scans; each store is looked up when it is used.
export const applicationMailboxSyncDependencies: MailboxSyncDependencies = {
  reconcileBounce: (event) => useDeliveryReportsStore.getState().reconcileBounce(event),
  reconcileReply: (event) => useDeliveryReportsStore.getState().reconcileReply(event),
  rememberScanWindow: (accountId, window) => useDeliveryReportsStore.getState().rememberScanWindow(accountId, window),
  markContactBouncedByEmail: (address) => useContactStore.getState().markContactBouncedByEmail(address),
  markContactRepliedByEmail: (address, details) => useContactStore.getState().markContactRepliedByEmail(address, details),
  updateMailboxSyncState: (accountId, update) => useSenderAccountsStore.getState().updateMailboxSyncState(accountId, update),
  scanBounces: (email, configuration, count) => MailboxBounceScanner.scanRecent(email, configuration, count),
  scanReplies: (email, configuration, count) => MailboxReplyScanner.scanRecent(email, configuration, count),
  // Events are matched against every report's records: they are read first.
  storesLoaded: async () => {
    await Promise.all([useDeliveryReportsStore.getState().loadAllReports(), useContactStore.persist.whenHydrated()]);
  },
  now: () => new Date(),
};

export const MailboxSyncService: MailboxSync = createMailboxSyncService(applicationMailboxSyncDependencies);
