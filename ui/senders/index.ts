export {
  useSenderAccountsStore,
  createSenderAccountsStore,
  startDailyCounterRollover,
  DUPLICATE_SENDER_MESSAGE,
  DUPLICATE_OAUTH_SENDER_MESSAGE,
} from './senderAccountsStore';
export type { SenderAccountsState } from './senderAccountsStore';
export { localDateKey, rollDailyCounter, isLaterLocalDay, onSendDay } from './counters';
export { deriveSenderStatus, accountKeyOf, connectionMethodOf } from './records';
export { isStoredSenderAccount, migrateSenderAccount } from './migration';
export type * from './types';
export { SENDER_ACCOUNTS_STORAGE_KEY, SENDER_ACCOUNTS_STORAGE_VERSION } from './types';
export type * from './mailTypes';
export {
  validateSmtpConfiguration,
  normalizeSmtpConfiguration,
  validateImapConfiguration,
  normalizeImapConfiguration,
  isLoopbackHost,
} from './mailSettings';
export {
  senderProviderOptions,
  smtpProviderPresets,
  imapProviderPresets,
  smtpSecurityOptions,
  senderAccountColors,
} from './presets';
export type { SenderProviderOption, SmtpProviderPreset, ImapProviderPreset, SmtpSecurityOption } from './presets';
export { SmtpService, SecureCredentialService, ImapService, credentialAccountKey } from './mailCommands';
export { providerDefinitions, ProviderCatalog, oauthProviderInfo, getOAuthProviderInfo, getSenderTransportLabel } from './providerCatalog';
export type { OAuthProviderInfo } from './providerCatalog';
export { classifySmtpFailure, classifyGmailApiFailure, classifyMicrosoftGraphFailure, classifyZohoMailFailure, isContentRefusal } from './failureClassifiers';
export {
  SmtpSendingTransport,
  GmailApiTransport,
  MicrosoftGraphTransport,
  ZohoMailApiTransport,
  savedSmtpConfigurationFor,
  notHandedOver,
} from './sendingTransports';
export { SendingService, checkReadiness, hasCompleteSmtpSettings } from './sendingService';
export { removeSenderCredential, deleteSendersWithCredentials, refreshSmtpCredentials } from './senderCredentials';
export {
  useSmtpCredentialStore,
  noteSmtpCredential,
  credentialPresence,
  smtpCredentialMissing,
  withCredential,
  MISSING_SMTP_CREDENTIAL_MESSAGE,
  type CredentialPresence,
} from './credentialState';
