// Records of sending identities and what other features hand to the sender account store.

export type ProviderId = 'gmail' | 'yahoo' | 'icloud' | 'outlook' | 'zoho' | 'smtp' | 'amazon-ses' | 'sendgrid' | 'mailgun' | 'other';
export type OAuthProviderId = 'gmail' | 'outlook' | 'zoho';
export type OAuthConfigurationSource = 'velmora' | 'custom';
export type SmtpSecurity = 'implicitTls' | 'startTls' | 'none';
export type ImapSecurity = 'implicitTls';
export type SenderStatus = 'connected' | 'disconnected' | 'error';
export type ConnectionMethod = 'smtp' | 'oauth';
export type SenderHealthStatus = 'healthy' | 'warning' | 'needs-attention';

export interface SenderAccount {
  id: string;
  name: string;
  email: string;
  provider: ProviderId;
  status: SenderStatus;
  connectionMethod?: ConnectionMethod;
  dailyLimit: number;
  sentToday: number;
  sentTodayDate?: string;
  smtpEnabled: boolean;
  imapEnabled: boolean;
  warmupEnabled: boolean;
  smtpHost?: string;
  smtpPort?: number;
  smtpUsername?: string;
  smtpSecurity?: SmtpSecurity;
  smtpVerified: boolean;
  smtpVerifiedAt?: string;
  imapHost?: string;
  imapPort?: number;
  imapUsername?: string;
  imapSecurity?: ImapSecurity;
  imapVerified: boolean;
  imapVerifiedAt?: string;
  lastMailboxSyncAt?: string;
  lastMailboxSyncError?: string;
  oauthConnected: boolean;
  oauthConnectedAt?: string;
  oauthScopes: string[];
  oauthProviderAccountId?: string;
  oauthConfigurationSource?: OAuthConfigurationSource;
  oauthRegion?: string;
  oauthApiBaseUrl?: string;
  oauthLastError?: string;
  signature: string;
  color: string;
  createdAt: string;
  updatedAt: string;
  healthStatus?: SenderHealthStatus;
  totalDeliveryAttempts?: number;
  acceptedDeliveries?: number;
  failedDeliveryAttempts?: number;
  consecutiveFailures?: number;
  lastSuccessfulSendAt?: string;
  lastFailureAt?: string;
  lastFailureReason?: string;
  lastPreflightAt?: string;
  lastPreflightSuccessful?: boolean;
  lastPreflightMessage?: string;
}

// What the SMTP account form submits.
export interface SenderAccountInput {
  name: string;
  email: string;
  provider: ProviderId;
  connectionMethod?: ConnectionMethod;
  dailyLimit: number;
  smtpEnabled: boolean;
  imapEnabled: boolean;
  warmupEnabled: boolean;
  smtpHost?: string;
  smtpPort?: number;
  smtpUsername?: string;
  smtpSecurity?: SmtpSecurity;
  imapHost?: string;
  imapPort?: number;
  imapUsername?: string;
  imapSecurity?: ImapSecurity;
  smtpVerified?: boolean;
  smtpVerifiedAt?: string;
  imapVerified?: boolean;
  imapVerifiedAt?: string;
  lastMailboxSyncAt?: string;
  lastMailboxSyncError?: string;
  oauthConnected?: boolean;
  oauthConnectedAt?: string;
  oauthScopes?: string[];
  oauthProviderAccountId?: string;
  oauthLastError?: string;
  signature: string;
  color: string;
}

// Built by the Sender Accounts page from a sign-in result.
export interface OAuthAccountInput {
  name: string;
  email: string;
  provider: OAuthProviderId;
  providerAccountId: string;
  scopes: string[];
  connectedAt: string;
  configurationSource: OAuthConfigurationSource;
  region?: string;
  apiBaseUrl?: string;
}

export interface OAuthAccountSettingsUpdate {
  name: string;
  dailyLimit: number;
  signature: string;
  color: string;
  warmupEnabled: boolean;
}

export interface PreflightResult {
  success: boolean;
  message: string;
}

export interface MailboxSyncStateUpdate {
  syncedAt?: string;
  error?: string;
}

export type AccountActionResult = { success: true } | { success: false; message: string };
export type AddOAuthAccountResult = { success: true; accountId: string } | { success: false; message: string };

// The provider catalogue entry (the catalogue itself lives with the sending transports).
export interface ProviderDefinition {
  id: ProviderId;
  label: string;
  shortLabel: string;
  description: string;
  transport: 'smtp' | 'api';
  authentication: 'password' | 'app-password' | 'oauth' | 'api-key';
  availability: 'available' | 'foundation' | 'coming-soon';
  capabilities: Array<'send' | 'receive' | 'bounce-detection' | 'reply-detection' | 'smtp' | 'imap' | 'oauth' | 'api'>;
  supportsMultipleAccounts: boolean;
  supportsSending: boolean;
  supportsMailboxSync: boolean;
  defaultDailyLimit: number;
}

// 'unconfirmed': the message was handed over but its acceptance was never confirmed (no reply after
// the end of the data, a connection lost after the final dot, an unreadable 2xx answer): it may have
// been delivered, so it is never given to another sender or retried automatically.
export type SendErrorType = 'authentication' | 'rate-limit' | 'recipient' | 'network' | 'provider' | 'unconfirmed';

export interface ConnectionVerificationResult {
  success: boolean;
  message: string;
  profile?: { email: string; name: string; providerAccountId?: string };
}

export type SenderReadinessHealth =
  | 'healthy'
  | 'daily-limit-reached'
  | 'configuration-error'
  | 'disconnected'
  | 'disabled'
  | 'needs-reauthentication';

export interface SenderReadiness {
  ready: boolean;
  code: string;
  message: string;
  health: SenderReadinessHealth;
  account: SenderAccount;
  provider: ProviderDefinition;
}

// A sender's warm-up plan parameters, kept by the warm-up planner's own store.
export interface WarmupProfile {
  accountId: string;
  enabled: boolean;
  startedAt: string;
  startVolume: number;
  dailyIncrease: number;
  maximumDailyTarget: number;
  completedToday: number;
  lastActivityDate: string;
  createdAt: string;
  updatedAt: string;
}

export const SENDER_ACCOUNTS_STORAGE_KEY = 'velmora-sender-accounts';
export const SENDER_ACCOUNTS_STORAGE_VERSION = 6;
