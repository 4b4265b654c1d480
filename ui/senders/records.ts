// Building and editing sender records from what the forms and sign-in dialogs submit.

import { localDateKey } from './counters';
import type {
  ConnectionMethod,
  OAuthAccountInput,
  OAuthAccountSettingsUpdate,
  ProviderId,
  SenderAccount,
  SenderAccountInput,
  SenderStatus,
} from './types';
import { isBlank } from '../kit';

// An address as this store compares and stores it.
export function accountKeyOf(email: string): string {
  return (typeof email === 'string' ? email : '').trim().toLowerCase();
}

export function connectionMethodOf(record: { connectionMethod?: ConnectionMethod }): ConnectionMethod {
  return record.connectionMethod === 'oauth' ? 'oauth' : 'smtp';
}

export function createAccountId(now: number = Date.now()): string {
  return `account-${now}-${Math.random().toString(36).slice(2, 8)}`;
}

function optionalText(value: string | undefined): string | undefined {
  const trimmed = typeof value === 'string' ? value.trim() : '';
  return trimmed === '' ? undefined : trimmed;
}

// Drops the fields whose value is undefined, so that absent fields are absent from the record.
export function withoutAbsent<T extends object>(record: T): T {
  const result = { ...record } as Record<string, unknown>;
  for (const key of Object.keys(result)) if (result[key] === undefined) delete result[key];
  return result as T;
}

type StatusInput = Pick<SenderAccountInput, 'connectionMethod' | 'smtpEnabled' | 'smtpHost' | 'smtpPort' | 'smtpUsername' | 'smtpSecurity'> & {
  smtpVerified?: boolean;
  oauthConnected?: boolean;
};

export function deriveSenderStatus(source: StatusInput): SenderStatus {
  if (connectionMethodOf(source) === 'oauth') return source.oauthConnected ? 'connected' : 'disconnected';
  if (!source.smtpEnabled || !source.smtpVerified) return 'disconnected';
  if (isBlank(source.smtpHost) || isBlank(source.smtpUsername) || !source.smtpPort || !source.smtpSecurity) return 'error';
  return 'connected';
}

// The SMTP and IMAP settings and mailbox-sync fields of a submitted form, by the rules shared
// by adding and editing.
function settingsFields(input: SenderAccountInput) {
  return {
    smtpEnabled: input.smtpEnabled,
    imapEnabled: input.imapEnabled,
    warmupEnabled: input.warmupEnabled,
    smtpHost: optionalText(input.smtpHost),
    smtpPort: input.smtpPort,
    smtpUsername: optionalText(input.smtpUsername),
    smtpSecurity: input.smtpSecurity,
    smtpVerified: input.smtpVerified ?? false,
    smtpVerifiedAt: input.smtpVerifiedAt,
    imapHost: optionalText(input.imapHost),
    imapPort: input.imapPort,
    imapUsername: optionalText(input.imapUsername),
    imapSecurity: input.imapSecurity,
    imapVerified: input.imapEnabled ? (input.imapVerified ?? false) : false,
    imapVerifiedAt: input.imapEnabled ? input.imapVerifiedAt : undefined,
    lastMailboxSyncAt: input.lastMailboxSyncAt,
    lastMailboxSyncError: optionalText(input.lastMailboxSyncError),
  };
}

export function buildSenderAccount(input: SenderAccountInput, id: string, now: Date): SenderAccount {
  const at = now.toISOString();
  return withoutAbsent<SenderAccount>({
    id,
    name: (input.name ?? '').trim(),
    email: accountKeyOf(input.email),
    provider: input.provider,
    status: deriveSenderStatus(input),
    connectionMethod: connectionMethodOf(input),
    dailyLimit: input.dailyLimit,
    sentToday: 0,
    sentTodayDate: localDateKey(now),
    ...settingsFields(input),
    oauthConnected: input.oauthConnected ?? false,
    oauthConnectedAt: input.oauthConnectedAt,
    oauthScopes: [...(input.oauthScopes ?? [])],
    oauthProviderAccountId: optionalText(input.oauthProviderAccountId),
    oauthLastError: optionalText(input.oauthLastError),
    signature: input.signature,
    color: input.color,
    createdAt: at,
    updatedAt: at,
  });
}

export function applyAccountUpdate(account: SenderAccount, input: SenderAccountInput, now: Date): SenderAccount {
  return withoutAbsent<SenderAccount>({
    ...account,
    name: (input.name ?? '').trim(),
    email: accountKeyOf(input.email),
    provider: input.provider,
    connectionMethod: input.connectionMethod ?? account.connectionMethod ?? 'smtp',
    status: deriveSenderStatus(input),
    dailyLimit: input.dailyLimit,
    ...settingsFields(input),
    oauthConnected: input.oauthConnected ?? account.oauthConnected ?? false,
    oauthConnectedAt: input.oauthConnectedAt ?? account.oauthConnectedAt,
    oauthScopes: [...(input.oauthScopes ?? account.oauthScopes ?? [])],
    oauthProviderAccountId: input.oauthProviderAccountId !== undefined ? optionalText(input.oauthProviderAccountId) : account.oauthProviderAccountId,
    oauthLastError: optionalText(input.oauthLastError),
    signature: input.signature,
    color: input.color,
    updatedAt: now.toISOString(),
  });
}

export function oauthDefaultColor(provider: ProviderId): string {
  if (provider === 'gmail') return '#4285F4';
  if (provider === 'outlook') return '#0078D4';
  return '#E42527';
}

export function buildOAuthAccount(input: OAuthAccountInput, id: string, now: Date): SenderAccount {
  const at = now.toISOString();
  const email = accountKeyOf(input.email);
  return withoutAbsent<SenderAccount>({
    id,
    name: optionalText(input.name) ?? email,
    email,
    provider: input.provider,
    status: 'connected',
    connectionMethod: 'oauth',
    dailyLimit: 50,
    sentToday: 0,
    sentTodayDate: localDateKey(now),
    smtpEnabled: false,
    imapEnabled: false,
    warmupEnabled: false,
    smtpVerified: false,
    imapVerified: false,
    oauthConnected: true,
    oauthConnectedAt: input.connectedAt,
    oauthScopes: [...(input.scopes ?? [])],
    oauthProviderAccountId: (input.providerAccountId ?? '').trim(),
    oauthConfigurationSource: input.configurationSource,
    oauthRegion: optionalText(input.region),
    oauthApiBaseUrl: optionalText(input.apiBaseUrl),
    signature: '',
    color: oauthDefaultColor(input.provider),
    createdAt: at,
    updatedAt: at,
  });
}

export function applyOAuthConnection(account: SenderAccount, input: OAuthAccountInput, now: Date): SenderAccount {
  const email = accountKeyOf(input.email);
  return withoutAbsent<SenderAccount>({
    ...account,
    name: optionalText(input.name) ?? email,
    email,
    provider: input.provider,
    status: 'connected',
    connectionMethod: 'oauth',
    oauthConnected: true,
    oauthConnectedAt: input.connectedAt,
    oauthScopes: [...(input.scopes ?? [])],
    oauthProviderAccountId: (input.providerAccountId ?? '').trim(),
    oauthConfigurationSource: input.configurationSource,
    oauthRegion: optionalText(input.region),
    oauthApiBaseUrl: optionalText(input.apiBaseUrl),
    oauthLastError: undefined,
    updatedAt: now.toISOString(),
  });
}

// Edits an OAuth sender's settings; any other record is handed back unchanged.
export function applyOAuthSettings(account: SenderAccount, update: OAuthAccountSettingsUpdate, now: Date): SenderAccount {
  if (connectionMethodOf(account) !== 'oauth') return account;
  const limit = Number.isFinite(update.dailyLimit) ? Math.max(1, Math.trunc(update.dailyLimit)) : 1;
  return {
    ...account,
    name: optionalText(update.name) ?? account.email,
    dailyLimit: limit,
    signature: update.signature,
    color: update.color,
    warmupEnabled: update.warmupEnabled,
    updatedAt: now.toISOString(),
  };
}
