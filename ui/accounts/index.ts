export {
  useSenderAccountsStore,
  createSenderAccountsStore,
  startDailyCounterRollover,
  DUPLICATE_SENDER_MESSAGE,
  DUPLICATE_OAUTH_SENDER_MESSAGE,
} from './senderAccountsStore';
export type { SenderAccountsState } from './senderAccountsStore';
export { localDateKey, rollDailyCounter } from './counters';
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
export { classifySmtpFailure, classifyGmailApiFailure, classifyMicrosoftGraphFailure, classifyZohoMailFailure } from './failureClassifiers';
export {
  SmtpSendingTransport,
  GmailApiTransport,
  MicrosoftGraphTransport,
  ZohoMailApiTransport,
  savedSmtpConfigurationFor,
} from './sendingTransports';
export { SendingService, checkReadiness, hasCompleteSmtpSettings } from './sendingService';
export { SenderAccountsPage } from './SenderAccountsPage';
export { SenderAccountFormModal } from './components/SenderAccountFormModal';
export type { SenderAccountFormModalProps } from './components/SenderAccountFormModal';
export { SendTestEmailModal } from './components/SendTestEmailModal';
export { SenderConnectionModal } from './components/SenderConnectionModal';
export { SenderAccountCard } from './components/SenderAccountCard';
export { DeleteSenderAccountModal } from './components/DeleteSenderAccountModal';
export { BulkDeleteSenderAccountsModal } from './components/BulkDeleteSenderAccountsModal';
export {
  newFormValues,
  formValuesFromAccount,
  checkIdentity,
  checkSmtp,
  checkImap,
  senderAccountInputFrom,
  smtpPortOf,
  imapPortOf,
} from './accountForm';
export type { SenderAccountFormValues, ConnectionState, ConnectionStatus } from './accountForm';
export { runConnectionTest } from './connectionTest';
export type { ConnectionTestRequest, ConnectionTestOutcome } from './connectionTest';
export { sendTestEmail, testEmailDefaults, checkTestEmail, testEmailRequest } from './sendTestEmail';
export type { TestEmailFields, TestEmailState } from './sendTestEmail';
export {
  senderStatusLabels,
  senderProviderLabels,
  senderConnectionOptions,
  summarizeSenders,
  visibleSenders,
  isSendable,
  usagePercent,
  acceptancePercent,
  cardMenuItems,
} from './senderAccountsView';
export type { SenderConnectionOption, SenderSummary, SenderFilters, BulkDeletionFailure } from './senderAccountsView';
export { removeSenderCredential, deleteSendersWithCredentials } from './senderCredentials';
