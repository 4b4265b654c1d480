// Reading stored sender accounts: the migration from older versions and the shape check.

import { isPlainObject, UnusableStoredState, type Checked } from '../platform/storage';
import type { SenderAccount } from './types';

export interface SenderAccountsPersistedState {
  accounts: SenderAccount[];
}

// Fills the fields later versions added; every other field stays as it is, absent included.
export function migrateSenderAccount(stored: Record<string, unknown>): Record<string, unknown> {
  const filled: Record<string, unknown> = { ...stored };
  const fill = (field: string, value: unknown) => {
    if (filled[field] === undefined) filled[field] = value;
  };
  fill('connectionMethod', 'smtp');
  fill('oauthConnected', false);
  fill('oauthScopes', []);
  fill('imapVerified', false);
  fill('healthStatus', stored.status === 'connected' ? 'healthy' : 'needs-attention');
  fill('totalDeliveryAttempts', 0);
  fill('acceptedDeliveries', 0);
  fill('failedDeliveryAttempts', 0);
  fill('consecutiveFailures', 0);
  fill('sentToday', 0);
  return filled;
}

export function migrateSenderAccountsState(state: Record<string, unknown>): Record<string, unknown> {
  if (state.accounts === undefined) return { ...state, accounts: [] };
  if (!Array.isArray(state.accounts)) return state;
  return { ...state, accounts: state.accounts.map((entry) => (isPlainObject(entry) ? migrateSenderAccount(entry) : entry)) };
}

type Check = (value: unknown) => boolean;
const isString: Check = (value) => typeof value === 'string';
const isBoolean: Check = (value) => typeof value === 'boolean';
const isNumber: Check = (value) => typeof value === 'number' && Number.isFinite(value);
const oneOf = (...allowed: string[]): Check => (value) => typeof value === 'string' && allowed.includes(value);
const optional = (check: Check): Check => (value) => value === undefined || check(value);
const optionalString = optional(isString);

const ACCOUNT_SHAPE: Record<keyof SenderAccount, Check> = {
  id: (value) => typeof value === 'string' && value !== '',
  name: isString,
  email: isString,
  provider: oneOf('gmail', 'yahoo', 'icloud', 'outlook', 'zoho', 'smtp', 'amazon-ses', 'sendgrid', 'mailgun', 'other'),
  status: oneOf('connected', 'disconnected', 'error'),
  connectionMethod: optional(oneOf('smtp', 'oauth')),
  dailyLimit: isNumber,
  sentToday: optional(isNumber),
  sentTodayDate: optionalString,
  smtpEnabled: optional(isBoolean),
  imapEnabled: optional(isBoolean),
  warmupEnabled: optional(isBoolean),
  smtpHost: optionalString,
  smtpPort: optional(isNumber),
  smtpUsername: optionalString,
  smtpSecurity: optional(oneOf('implicitTls', 'startTls', 'none')),
  smtpVerified: optional(isBoolean),
  smtpVerifiedAt: optionalString,
  imapHost: optionalString,
  imapPort: optional(isNumber),
  imapUsername: optionalString,
  imapSecurity: optionalString,
  imapVerified: optional(isBoolean),
  imapVerifiedAt: optionalString,
  lastMailboxSyncAt: optionalString,
  lastMailboxSyncError: optionalString,
  oauthConnected: optional(isBoolean),
  oauthConnectedAt: optionalString,
  oauthScopes: optional((value) => Array.isArray(value) && value.every(isString)),
  oauthProviderAccountId: optionalString,
  oauthConfigurationSource: optional(oneOf('velmora', 'custom')),
  oauthRegion: optionalString,
  oauthApiBaseUrl: optionalString,
  oauthLastError: optionalString,
  signature: optionalString,
  color: optionalString,
  createdAt: isString,
  updatedAt: isString,
  healthStatus: optional(oneOf('healthy', 'warning', 'needs-attention')),
  totalDeliveryAttempts: optional(isNumber),
  acceptedDeliveries: optional(isNumber),
  failedDeliveryAttempts: optional(isNumber),
  consecutiveFailures: optional(isNumber),
  lastSuccessfulSendAt: optionalString,
  lastFailureAt: optionalString,
  lastFailureReason: optionalString,
  lastPreflightAt: optionalString,
  lastPreflightSuccessful: optional(isBoolean),
  lastPreflightMessage: optionalString,
};

export function isStoredSenderAccount(value: unknown): value is SenderAccount {
  return isPlainObject(value) && Object.entries(ACCOUNT_SHAPE).every(([field, check]) => check(value[field]));
}

// Keeps every record of the right shape (the same objects) and hands back the others.
export function checkSenderAccountsState(state: Record<string, unknown>): Checked<SenderAccountsPersistedState> {
  if (state.accounts === undefined) return { state: {}, rejected: [] };
  if (!Array.isArray(state.accounts)) throw new UnusableStoredState('The stored "accounts" is not a list.');
  const accounts: SenderAccount[] = [];
  const rejected: unknown[] = [];
  for (const entry of state.accounts) {
    if (isStoredSenderAccount(entry)) accounts.push(entry);
    else rejected.push(entry);
  }
  return { state: { accounts }, rejected };
}
