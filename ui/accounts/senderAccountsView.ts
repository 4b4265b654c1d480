// What the Sender Accounts page shows: labels, the summary figures, the filtered list, the
// selection, and each card's derived figures and actions. Plain functions of the records.

import { rateText } from '../delivery';
import { getOAuthProviderInfo } from '../senders/providerCatalog';
import type { BulkDeletionFailure } from '../senders/senderCredentials';
import { MISSING_SMTP_CREDENTIAL_MESSAGE } from '../senders/credentialState';
import { connectionMethodOf } from '../senders/records';
import type { ConnectionMethod, ProviderId, SenderAccount, SenderStatus } from '../senders/types';

export const senderStatusLabels: Readonly<Record<SenderStatus, string>> = {
  connected: 'Connected',
  disconnected: 'Disconnected',
  error: 'Needs attention',
};

export const senderProviderLabels: Readonly<Record<ProviderId, string>> = {
  gmail: 'Gmail SMTP + IMAP',
  yahoo: 'Yahoo SMTP + IMAP',
  icloud: 'iCloud SMTP + IMAP',
  outlook: 'Microsoft SMTP + IMAP',
  zoho: 'Zoho SMTP + IMAP',
  smtp: 'Custom SMTP',
  'amazon-ses': 'Amazon SES SMTP',
  sendgrid: 'SendGrid SMTP',
  mailgun: 'Mailgun SMTP',
  other: 'Other',
};

export type StatusFilter = 'all' | SenderStatus;
export type ProviderFilter = 'all' | ProviderId;
export type ConnectionFilter = 'all' | ConnectionMethod;

export const statusFilterOptions: ReadonlyArray<{ value: StatusFilter; label: string }> = [
  { value: 'all', label: 'All accounts' },
  { value: 'connected', label: 'Connected' },
  { value: 'disconnected', label: 'Disconnected' },
  { value: 'error', label: 'Needs attention' },
];

export const connectionFilterOptions: ReadonlyArray<{ value: ConnectionFilter; label: string }> = [
  { value: 'all', label: 'All connections' },
  { value: 'oauth', label: 'API / OAuth' },
  { value: 'smtp', label: 'SMTP' },
];

export const providerFilterOptions: ReadonlyArray<{ value: ProviderFilter; label: string }> = [
  { value: 'all', label: 'All providers' },
  { value: 'gmail', label: 'Gmail' },
  { value: 'yahoo', label: 'Yahoo' },
  { value: 'icloud', label: 'iCloud' },
  { value: 'outlook', label: 'Outlook' },
  { value: 'zoho', label: 'Zoho' },
  { value: 'smtp', label: 'Custom SMTP' },
  { value: 'amazon-ses', label: 'Amazon SES' },
  { value: 'sendgrid', label: 'SendGrid' },
  { value: 'mailgun', label: 'Mailgun' },
  { value: 'other', label: 'Other' },
];

export type SenderConnectionOptionId = 'smtp' | 'gmail-api' | 'microsoft-api' | 'zoho-api';

export interface SenderConnectionOption {
  id: SenderConnectionOptionId;
  title: string;
  mark: string;
  description: string;
  available: boolean;
}

export const senderConnectionOptions: readonly SenderConnectionOption[] = [
  {
    id: 'smtp',
    title: 'SMTP',
    mark: 'S',
    description:
      'Connect Gmail, Yahoo, iCloud, Outlook, Zoho, Amazon SES, SendGrid, Mailgun or a custom mail server. SMTP and IMAP settings remain inside the existing sender form.',
    available: true,
  },
  {
    id: 'gmail-api',
    title: 'Gmail API',
    mark: 'G',
    description: 'Connect Gmail or Google Workspace through browser-based Google authorization.',
    available: true,
  },
  {
    id: 'microsoft-api',
    title: 'Microsoft Graph API',
    mark: 'M',
    description: 'Connect Outlook or Microsoft 365 through browser-based Microsoft authorization.',
    available: true,
  },
  {
    id: 'zoho-api',
    title: 'Zoho Mail API',
    mark: 'Z',
    description: 'Connect Zoho Mail through browser-based Zoho authorization.',
    available: true,
  },
];

// The OAuth provider whose running connection disables an option of the chooser.
export const connectionOptionProvider: Readonly<Record<SenderConnectionOptionId, 'gmail' | 'outlook' | 'zoho' | null>> = {
  smtp: null,
  'gmail-api': 'gmail',
  'microsoft-api': 'outlook',
  'zoho-api': 'zoho',
};

export interface SenderSummary {
  total: number;
  connected: number;
  disconnected: number;
  error: number;
  dailyCapacity: number;
  sentToday: number;
}

function count(value: number | undefined): number {
  return typeof value === 'number' && Number.isFinite(value) ? value : 0;
}

export function summarizeSenders(accounts: readonly SenderAccount[]): SenderSummary {
  const summary: SenderSummary = { total: accounts.length, connected: 0, disconnected: 0, error: 0, dailyCapacity: 0, sentToday: 0 };
  for (const account of accounts) {
    if (account.status === 'connected') {
      summary.connected += 1;
      summary.dailyCapacity += count(account.dailyLimit);
    } else if (account.status === 'disconnected') summary.disconnected += 1;
    else if (account.status === 'error') summary.error += 1;
    summary.sentToday += count(account.sentToday);
  }
  return summary;
}

export interface SenderFilters {
  search: string;
  status: StatusFilter;
  provider: ProviderFilter;
  connection: ConnectionFilter;
}

export const noFilters: SenderFilters = { search: '', status: 'all', provider: 'all', connection: 'all' };

// The senders the filters let through, in the store's order. The search looks at the name, the
// address, the provider id and the status only.
export function visibleSenders(accounts: readonly SenderAccount[], filters: SenderFilters): SenderAccount[] {
  const phrase = filters.search.trim().toLowerCase();
  return accounts.filter((account) => {
    if (filters.status !== 'all' && account.status !== filters.status) return false;
    if (filters.provider !== 'all' && account.provider !== filters.provider) return false;
    if (filters.connection !== 'all' && connectionMethodOf(account) !== filters.connection) return false;
    if (phrase === '') return true;
    return [account.name, account.email, account.provider, account.status].some((field) =>
      String(field ?? '')
        .toLowerCase()
        .includes(phrase),
    );
  });
}

// ---- Selection ----

export function toggleSelected(selected: ReadonlySet<string>, id: string): Set<string> {
  const next = new Set(selected);
  if (next.has(id)) next.delete(id);
  else next.add(id);
  return next;
}

export function allVisibleSelected(visible: readonly SenderAccount[], selected: ReadonlySet<string>): boolean {
  return visible.length > 0 && visible.every((account) => selected.has(account.id));
}

// "Select all visible" adds the visible ids; "Clear visible" removes them; others stay.
export function toggleVisibleSelection(visible: readonly SenderAccount[], selected: ReadonlySet<string>): Set<string> {
  const next = new Set(selected);
  if (allVisibleSelected(visible, selected)) for (const account of visible) next.delete(account.id);
  else for (const account of visible) next.add(account.id);
  return next;
}

// The same set when every selected id still exists, otherwise the ids that do.
export function withoutMissing(selected: ReadonlySet<string>, accounts: readonly SenderAccount[]): ReadonlySet<string> {
  const existing = new Set(accounts.map((account) => account.id));
  for (const id of selected) if (!existing.has(id)) return new Set([...selected].filter((kept) => existing.has(kept)));
  return selected;
}

export function plural(countOf: number, one: string, many: string): string {
  return countOf === 1 ? one : many;
}

// ---- Cards ----

export function isSendable(account: SenderAccount): boolean {
  if (account.status !== 'connected') return false;
  if (connectionMethodOf(account) === 'oauth') return account.oauthConnected === true;
  return account.smtpEnabled && account.smtpVerified;
}

export function usagePercent(account: SenderAccount): number {
  if (!(account.dailyLimit > 0)) return 0;
  return Math.min(100, Math.round((count(account.sentToday) / account.dailyLimit) * 100));
}

export type HealthLevel = 'healthy' | 'warning' | 'needs-attention';

export function healthLevel(account: SenderAccount): HealthLevel {
  return account.healthStatus ?? (account.status === 'connected' ? 'healthy' : 'needs-attention');
}

export const healthLabels: Readonly<Record<HealthLevel, string>> = {
  healthy: 'Healthy',
  warning: 'Warning',
  'needs-attention': 'Needs attention',
};

// The sender's acceptance as every view shows a rate ("99.7%" for 299 of 300); none for a sender
// that has made no delivery attempt yet.
export function acceptanceText(account: SenderAccount): string | null {
  const attempts = count(account.totalDeliveryAttempts);
  if (attempts <= 0) return null;
  return rateText(count(account.acceptedDeliveries), attempts);
}

// A sender whose password is missing from the secure store, as its card shows it: it needs
// attention, cannot send, and says why.
export function asMissingCredential(account: SenderAccount): SenderAccount {
  return { ...account, status: 'error', healthStatus: 'needs-attention', lastFailureReason: MISSING_SMTP_CREDENTIAL_MESSAGE };
}

export function cardMessageLine(account: SenderAccount): string | null {
  if (account.lastFailureReason) return account.lastFailureReason;
  if (account.lastPreflightMessage) return account.lastPreflightMessage;
  return null;
}

// The card's provider line: the API label for an OAuth sender, the SMTP label otherwise.
export function providerLine(account: SenderAccount): string {
  if (connectionMethodOf(account) === 'oauth') return `${getOAuthProviderInfo(account.provider)?.apiLabel ?? 'Email API'} (OAuth)`;
  return senderProviderLabels[account.provider] ?? senderProviderLabels.other;
}

export type CardAction = 'send-test' | 'edit' | 'reconnect' | 'edit-verify' | 'pause' | 'delete';

export interface CardMenuItem {
  action: CardAction;
  label: string;
  danger?: boolean;
}

export function cardMenuItems(account: SenderAccount): CardMenuItem[] {
  const items: CardMenuItem[] = [];
  if (isSendable(account)) items.push({ action: 'send-test', label: 'Send test email' });
  if (connectionMethodOf(account) === 'oauth') {
    const info = getOAuthProviderInfo(account.provider);
    items.push({ action: 'edit', label: `Edit ${info?.apiLabel ?? 'Email API'} settings` });
    items.push({ action: 'reconnect', label: info?.reconnectLabel ?? 'Reconnect API' });
  } else {
    items.push({ action: 'edit', label: 'Edit account' });
    if (account.status === 'connected') items.push({ action: 'pause', label: 'Pause sending' });
    else items.push({ action: 'edit-verify', label: 'Edit & verify connection' });
  }
  items.push({ action: 'delete', label: 'Delete account', danger: true });
  return items;
}

// ---- Bulk deletion texts ----

export type { BulkDeletionFailure };

export function bulkDeleteTitle(count: number, failures: readonly BulkDeletionFailure[]): string {
  if (failures.length > 0) {
    return `${failures.length} sender ${plural(failures.length, 'account could', 'accounts could')} not be deleted`;
  }
  return `Delete ${count} selected ${plural(count, 'sender account', 'sender accounts')}?`;
}

export function bulkDeleteConfirmLabel(count: number, failures: readonly BulkDeletionFailure[]): string {
  if (failures.length > 0) return `Retry ${count}`;
  return `Delete ${count}${plural(count, ' account', ' accounts')}`;
}
