export { MailboxSyncService, createMailboxSyncService, applicationMailboxSyncDependencies, syncConfiguration } from './mailboxSyncService';
export type { MailboxSync, MailboxSyncDependencies } from './mailboxSyncService';
export { SYNC_NOT_ENABLED_MESSAGE, INCOMPLETE_IMAP_MESSAGE, UNKNOWN_SYNC_ERROR_MESSAGE } from './mailboxSyncService';
export { MailboxBounceScanner, MailboxReplyScanner, scanLimit, DEFAULT_SCAN_COUNT } from './mailboxScanners';
export type { MailboxBounceScanResult, MailboxReplyScanResult, MailboxSyncResult } from './mailboxTypes';
