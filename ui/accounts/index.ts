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
