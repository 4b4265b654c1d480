// The Sender Accounts page, its dialogs and the form and checks behind them.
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
  acceptanceText,
  cardMenuItems,
} from './senderAccountsView';
export type { SenderConnectionOption, SenderSummary, SenderFilters, BulkDeletionFailure } from './senderAccountsView';
