// The interface layer's callers of the core's two inbox scans. Both read the newest messages of
// the sender's INBOX with the SMTP password stored under the sender's address.

import { credentialAccountKey, type ImapConfiguration } from '../senders';
import { invoke } from '../platform/bridge';
import type { MailboxBounceScanResult, MailboxReplyScanResult } from './mailboxTypes';

export const DEFAULT_SCAN_COUNT = 50;

// The number of messages a scan asks for: whole, from 1 to 100.
export function scanLimit(count: number): number {
  return Math.min(100, Math.max(1, Math.floor(count)));
}

// The text of a rejected scan: an error's message or a rejected text, else the fallback.
export function scanFailureText(reason: unknown, fallback: string): string {
  if (reason instanceof Error && reason.message !== '') return reason.message;
  if (typeof reason === 'string' && reason !== '') return reason;
  return fallback;
}

async function scan<T>(cmd: string, email: string, configuration: ImapConfiguration, count: number, fallback: string): Promise<T> {
  const accountKey = credentialAccountKey(email);
  try {
    return await invoke<T>(cmd, { accountKey, configuration, maxMessages: scanLimit(count) });
  } catch (reason) {
    throw new Error(scanFailureText(reason, fallback));
  }
}

export const MailboxBounceScanner = {
  scanRecent(email: string, configuration: ImapConfiguration, count: number = DEFAULT_SCAN_COUNT): Promise<MailboxBounceScanResult> {
    return scan('scan_saved_imap_bounces', email, configuration, count, 'An unknown mailbox scan error occurred.');
  },
};

export const MailboxReplyScanner = {
  scanRecent(email: string, configuration: ImapConfiguration, count: number = DEFAULT_SCAN_COUNT): Promise<MailboxReplyScanResult> {
    return scan('scan_saved_imap_replies', email, configuration, count, 'An unknown reply scan error occurred.');
  },
};
