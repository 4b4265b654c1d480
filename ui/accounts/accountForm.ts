// The values of the SMTP sender form, how each edit changes them, the checks they must pass and
// the settings and record input built from them. Plain functions; the dialog holds the state.

import type { ImapConfiguration, SmtpConfiguration } from '../senders/mailTypes';
import { imapProviderPresets, senderAccountColors, smtpProviderPresets } from '../senders/presets';
import type { ImapSecurity, ProviderId, SenderAccount, SenderAccountInput, SmtpSecurity } from '../senders/types';
import { isBlank } from '../kit';

export interface SenderAccountFormValues {
  name: string;
  email: string;
  provider: ProviderId;
  dailyLimit: number;
  smtpEnabled: boolean;
  imapEnabled: boolean;
  warmupEnabled: boolean;
  smtpHost: string;
  smtpPort: number;
  smtpUsername: string;
  smtpSecurity: SmtpSecurity;
  smtpVerified: boolean;
  smtpVerifiedAt?: string;
  imapHost: string;
  imapPort: number;
  imapUsername: string;
  imapSecurity: ImapSecurity;
  imapVerified: boolean;
  imapVerifiedAt?: string;
  lastMailboxSyncAt?: string;
  lastMailboxSyncError?: string;
  signature: string;
  color: string;
}

export type ConnectionStatus = 'idle' | 'checking' | 'testing' | 'success' | 'error';

export interface ConnectionState {
  status: ConnectionStatus;
  message: string;
}

export const idleConnection: ConnectionState = { status: 'idle', message: '' };

export const defaultSenderColor = senderAccountColors[0];
const defaultSmtpPort = 587;
const defaultImapPort = 993;
const maximumDailyLimit = 100_000;
const loopbackHosts = new Set(['localhost', '127.0.0.1', '::1']);

function text(value: unknown): string {
  return typeof value === 'string' ? value : '';
}

// A port that is not a finite number becomes the protocol's usual one; any other its whole part.
export function smtpPortOf(value: number): number {
  return Number.isFinite(value) ? Math.trunc(value) : defaultSmtpPort;
}

export function imapPortOf(value: number): number {
  return Number.isFinite(value) ? Math.trunc(value) : defaultImapPort;
}

// The key of an address: trimmed and lower-cased.
export function addressKey(address: string): string {
  return text(address).trim().toLowerCase();
}

// The form of a host name in which two spellings of the same server compare equal.
export function hostKey(host: string): string {
  return text(host).trim().toLowerCase();
}

export function newFormValues(): SenderAccountFormValues {
  const smtp = smtpProviderPresets.gmail;
  const imap = imapProviderPresets.gmail;
  return {
    name: '',
    email: '',
    provider: 'gmail',
    dailyLimit: 50,
    smtpEnabled: true,
    imapEnabled: true,
    warmupEnabled: false,
    smtpHost: smtp.host,
    smtpPort: smtp.port,
    smtpUsername: '',
    smtpSecurity: smtp.security,
    smtpVerified: false,
    imapHost: imap.host,
    imapPort: imap.port,
    imapUsername: '',
    imapSecurity: imap.security,
    imapVerified: false,
    signature: '',
    color: defaultSenderColor,
  };
}

// The values of a stored sender; settings it lacks come from its provider's presets, and a
// missing user name is its address.
export function formValuesFromAccount(account: SenderAccount): SenderAccountFormValues {
  const smtp = smtpProviderPresets[account.provider] ?? smtpProviderPresets.other;
  const imap = imapProviderPresets[account.provider] ?? imapProviderPresets.other;
  return {
    name: account.name,
    email: account.email,
    provider: account.provider,
    dailyLimit: account.dailyLimit,
    smtpEnabled: account.smtpEnabled,
    imapEnabled: account.imapEnabled,
    warmupEnabled: account.warmupEnabled,
    smtpHost: account.smtpHost || smtp.host,
    smtpPort: account.smtpPort || smtp.port,
    smtpUsername: account.smtpUsername || account.email,
    smtpSecurity: account.smtpSecurity ?? smtp.security,
    smtpVerified: account.smtpVerified,
    smtpVerifiedAt: account.smtpVerifiedAt,
    imapHost: account.imapHost || imap.host,
    imapPort: account.imapPort || imap.port,
    imapUsername: account.imapUsername || account.email,
    imapSecurity: account.imapSecurity ?? imap.security,
    imapVerified: account.imapVerified,
    imapVerifiedAt: account.imapVerifiedAt,
    lastMailboxSyncAt: account.lastMailboxSyncAt,
    lastMailboxSyncError: account.lastMailboxSyncError,
    signature: account.signature,
    color: account.color,
  };
}

// The values the user types or chooses; the verification results are the connection test's.
const typedFields = [
  'name',
  'email',
  'provider',
  'dailyLimit',
  'smtpEnabled',
  'imapEnabled',
  'warmupEnabled',
  'smtpHost',
  'smtpPort',
  'smtpUsername',
  'smtpSecurity',
  'imapHost',
  'imapPort',
  'imapUsername',
  'imapSecurity',
  'signature',
  'color',
] as const satisfies ReadonlyArray<keyof SenderAccountFormValues>;

// Whether closing the form now would throw away something the user typed or chose since it
// opened: a value of the form, or a password not yet stored.
export function formChanged(values: SenderAccountFormValues, opening: SenderAccountFormValues, passwordTyped: boolean): boolean {
  return passwordTyped || typedFields.some((field) => !Object.is(values[field], opening[field]));
}

// ---- Edits ----

export type SmtpSettingField = 'smtpHost' | 'smtpPort' | 'smtpUsername' | 'smtpSecurity';
export type ImapSettingField = 'imapHost' | 'imapPort' | 'imapUsername' | 'imapSecurity';

function withoutSmtpVerification(values: SenderAccountFormValues): SenderAccountFormValues {
  return { ...values, smtpVerified: false, smtpVerifiedAt: undefined };
}

function withoutImapVerification(values: SenderAccountFormValues): SenderAccountFormValues {
  return { ...values, imapVerified: false, imapVerifiedAt: undefined, lastMailboxSyncError: undefined };
}

// A changed SMTP setting (or a typed password, or SMTP switched) voids the SMTP verification.
export function changeSmtpSetting<K extends SmtpSettingField>(values: SenderAccountFormValues, field: K, value: SenderAccountFormValues[K]) {
  return withoutSmtpVerification({ ...values, [field]: value });
}

export function voidSmtpVerification(values: SenderAccountFormValues): SenderAccountFormValues {
  return withoutSmtpVerification(values);
}

export function switchSmtp(values: SenderAccountFormValues, enabled: boolean): SenderAccountFormValues {
  return withoutSmtpVerification({ ...values, smtpEnabled: enabled });
}

export function changeImapSetting<K extends ImapSettingField>(values: SenderAccountFormValues, field: K, value: SenderAccountFormValues[K]) {
  return withoutImapVerification({ ...values, [field]: value });
}

// Switching mailbox sync on fills each empty IMAP setting from the provider's preset.
export function switchMailboxSync(values: SenderAccountFormValues, enabled: boolean): SenderAccountFormValues {
  const next = withoutImapVerification({ ...values, imapEnabled: enabled });
  if (!enabled) return next;
  const preset = imapProviderPresets[values.provider] ?? imapProviderPresets.other;
  return {
    ...next,
    imapHost: isBlank(next.imapHost) ? preset.host : next.imapHost,
    imapPort: Number.isFinite(next.imapPort) ? next.imapPort : preset.port,
    imapUsername: isBlank(next.imapUsername) ? next.email.trim() : next.imapUsername,
    imapSecurity: next.imapSecurity ?? preset.security,
  };
}

// A new provider brings its SMTP and IMAP presets; the caller also forgets the typed password
// and the stored-credential flag and returns to idle.
export function chooseProvider(values: SenderAccountFormValues, provider: ProviderId): SenderAccountFormValues {
  const smtp = smtpProviderPresets[provider] ?? smtpProviderPresets.other;
  const imap = imapProviderPresets[provider] ?? imapProviderPresets.other;
  const address = values.email.trim();
  return {
    ...values,
    provider,
    smtpHost: smtp.host,
    smtpPort: smtp.port,
    smtpSecurity: smtp.security,
    smtpUsername: address || values.smtpUsername || '',
    imapEnabled: imap.supported,
    imapHost: imap.host,
    imapPort: imap.port,
    imapSecurity: imap.security,
    imapUsername: address || values.imapUsername || '',
    smtpVerified: false,
    smtpVerifiedAt: undefined,
    imapVerified: false,
    imapVerifiedAt: undefined,
    lastMailboxSyncAt: undefined,
    lastMailboxSyncError: undefined,
  };
}

// A user name that was blank or equal to the previous address follows the new one; the caller
// also forgets the typed password and the stored-credential flag and returns to idle.
export function changeSenderEmail(values: SenderAccountFormValues, email: string): SenderAccountFormValues {
  const previous = values.email.trim();
  const next = email.trim();
  const follows = (username: string) => username.trim() === '' || username === previous;
  return {
    ...values,
    email,
    smtpUsername: follows(values.smtpUsername) ? next : values.smtpUsername,
    imapUsername: follows(values.imapUsername) ? next : values.imapUsername,
    smtpVerified: false,
    smtpVerifiedAt: undefined,
    imapVerified: false,
    imapVerifiedAt: undefined,
    lastMailboxSyncAt: undefined,
    lastMailboxSyncError: undefined,
  };
}

// ---- Checks (each gives the first failure, or null) ----

const emailPattern = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;

export function isEmailAddress(address: string): boolean {
  return emailPattern.test(address);
}

export function checkIdentity(values: SenderAccountFormValues): string | null {
  if (isBlank(values.name)) return 'Account name is required.';
  if (isBlank(values.email)) return 'Sender email is required.';
  if (!isEmailAddress(values.email.trim())) return 'Enter a valid sender email address.';
  if (!Number.isFinite(values.dailyLimit) || values.dailyLimit < 1) return 'Daily sending limit must be at least 1.';
  if (values.dailyLimit > maximumDailyLimit) return 'Daily sending limit cannot exceed 100,000.';
  return null;
}

function isPortInRange(port: number): boolean {
  return port >= 1 && port <= 65535;
}

export interface PasswordAvailability {
  // A password typed in this dialog.
  passwordTyped: boolean;
  // A stored password that may be used with the host now in the form.
  storedCredentialUsable: boolean;
}

export function checkSmtp(values: SenderAccountFormValues, password: PasswordAvailability): string | null {
  if (!values.smtpEnabled) return null;
  if (isBlank(values.smtpHost)) return 'SMTP host is required.';
  if (!isPortInRange(smtpPortOf(values.smtpPort))) return 'SMTP port must be between 1 and 65535.';
  if (isBlank(values.smtpUsername)) return 'SMTP username is required.';
  if (!password.passwordTyped && !password.storedCredentialUsable) {
    return 'Enter the SMTP password or app password before testing the connection.';
  }
  if (values.smtpSecurity === 'none' && !loopbackHosts.has(hostKey(values.smtpHost))) {
    return 'Unencrypted SMTP is allowed only for a local SMTP server.';
  }
  return null;
}

export function checkImap(values: SenderAccountFormValues): string | null {
  if (!values.imapEnabled) return null;
  if (isBlank(values.imapHost)) return 'IMAP host is required when Mailbox sync is enabled.';
  if (!isPortInRange(imapPortOf(values.imapPort))) return 'IMAP port must be between 1 and 65535.';
  if (isBlank(values.imapUsername)) return 'IMAP username is required when Mailbox sync is enabled.';
  return null;
}

// ---- What leaves the form ----

export function smtpTestConfiguration(values: SenderAccountFormValues, password: string): SmtpConfiguration {
  return {
    host: text(values.smtpHost).trim(),
    port: smtpPortOf(values.smtpPort),
    username: text(values.smtpUsername).trim(),
    password,
    security: values.smtpSecurity ?? 'startTls',
    timeoutSeconds: 30,
  };
}

export function imapTestConfiguration(values: SenderAccountFormValues): ImapConfiguration {
  return {
    host: text(values.imapHost).trim(),
    port: imapPortOf(values.imapPort),
    username: text(values.imapUsername).trim() || values.email.trim(),
    security: values.imapSecurity ?? 'implicitTls',
    timeoutSeconds: 30,
  };
}

export function senderAccountInputFrom(values: SenderAccountFormValues): SenderAccountInput {
  const smtp = values.smtpEnabled
    ? {
        smtpHost: values.smtpHost.trim(),
        smtpPort: smtpPortOf(values.smtpPort),
        smtpUsername: values.smtpUsername.trim(),
        smtpSecurity: values.smtpSecurity ?? 'startTls',
        smtpVerified: values.smtpVerified,
        smtpVerifiedAt: values.smtpVerifiedAt,
      }
    : { smtpVerified: false };
  const imap = values.imapEnabled
    ? {
        imapHost: values.imapHost.trim(),
        imapPort: imapPortOf(values.imapPort),
        imapUsername: values.imapUsername.trim(),
        imapSecurity: values.imapSecurity ?? 'implicitTls',
        imapVerified: values.imapVerified,
        imapVerifiedAt: values.imapVerifiedAt,
        lastMailboxSyncError: values.lastMailboxSyncError,
      }
    : { imapVerified: false };
  const input: SenderAccountInput = {
    name: values.name.trim(),
    email: addressKey(values.email),
    provider: values.provider,
    dailyLimit: Math.trunc(values.dailyLimit),
    smtpEnabled: values.smtpEnabled,
    imapEnabled: values.imapEnabled,
    warmupEnabled: values.warmupEnabled,
    ...smtp,
    ...imap,
    lastMailboxSyncAt: values.lastMailboxSyncAt,
    signature: values.signature.trim(),
    color: values.color || defaultSenderColor,
  };
  return Object.fromEntries(Object.entries(input).filter(([, value]) => value !== undefined)) as unknown as SenderAccountInput;
}
