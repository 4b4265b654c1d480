import { createPersistedStore, keyValueStateStorage, type PersistedStore, type SyncTextStorage } from '../platform/storage';
import { addToSentToday, raiseSentToday, rollDailyCounter } from './counters';
import { applyDeliveryAccepted, applyDeliveryFailure, applyMailboxSyncState, applyPreflightResult } from './senderOutcomes';
import { checkSenderAccountsState, migrateSenderAccountsState, type SenderAccountsPersistedState } from './migration';
import {
  accountKeyOf,
  applyAccountUpdate,
  applyOAuthConnection,
  applyOAuthSettings,
  buildOAuthAccount,
  buildSenderAccount,
  connectionMethodOf,
  createAccountId,
} from './records';
import {
  SENDER_ACCOUNTS_STORAGE_KEY,
  SENDER_ACCOUNTS_STORAGE_VERSION,
  type AccountActionResult,
  type AddOAuthAccountResult,
  type MailboxSyncStateUpdate,
  type OAuthAccountInput,
  type OAuthAccountSettingsUpdate,
  type PreflightResult,
  type SenderAccount,
  type SenderAccountInput,
  type SenderStatus,
} from './types';

export interface SenderAccountsState {
  accounts: SenderAccount[];
  addAccount: (input: SenderAccountInput) => AccountActionResult;
  addOAuthAccount: (input: OAuthAccountInput) => AddOAuthAccountResult;
  updateOAuthConnection: (id: string, input: OAuthAccountInput) => void;
  updateOAuthAccountSettings: (id: string, update: OAuthAccountSettingsUpdate) => void;
  updateAccount: (id: string, input: SenderAccountInput) => void;
  deleteAccount: (id: string) => void;
  updateStatus: (id: string, status: SenderStatus) => void;
  incrementSentToday: (id: string, count?: number) => void;
  recordDeliveryAccepted: (id: string) => void;
  recordDeliveryFailure: (id: string, reason: string) => void;
  recordPreflightResult: (id: string, result: PreflightResult) => void;
  updateMailboxSyncState: (id: string, update: MailboxSyncStateUpdate) => void;
  ensureDailyCountersCurrent: () => void;
  // Raises each listed sender's counter for today to at least its count (by sender id).
  repairSentToday: (sentToday: ReadonlyMap<string, number>) => void;
}

export const DUPLICATE_SENDER_MESSAGE = 'This sender email already exists.';
export const EDITED_SENDER_CLASH_MESSAGE = 'Another sender account already uses this email.';
export const DUPLICATE_OAUTH_SENDER_MESSAGE = 'This API sender account is already connected.';

function hasSmtpDuplicate(accounts: SenderAccount[], email: string, method: 'smtp' | 'oauth'): boolean {
  return accounts.some((account) => accountKeyOf(account.email) === email && connectionMethodOf(account) === method);
}

// Another SMTP sender than `exceptId` already uses the address: a password stored under it
// would be that sender's.
export function isSmtpAddressTaken(accounts: SenderAccount[], email: string, exceptId?: string): boolean {
  const key = accountKeyOf(email);
  return accounts.some((account) => account.id !== exceptId && accountKeyOf(account.email) === key && connectionMethodOf(account) === 'smtp');
}

function hasOAuthRecord(accounts: SenderAccount[], email: string): boolean {
  return accounts.some((account) => accountKeyOf(account.email) === email && connectionMethodOf(account) === 'oauth');
}

// Each action computes its ids and times first and hands the store a function of the state, so
// that a change made while the stored state could not be read is replayed over it later.
// The counters a campaign run moves with every send (sent today, the outcome of each send) are
// stored a moment later with the changes that follow, not once per send; a quit, `persist.flush()`
// or leaving the page stores them at once, and a crash loses at most that moment, which the
// start repairs from the delivery reports (each accepted send is saved there on its own).
export function createSenderAccountsStore(storage: SyncTextStorage = keyValueStateStorage): PersistedStore<SenderAccountsState> {
  return createPersistedStore<SenderAccountsState, SenderAccountsPersistedState>(
    (set, get) => {
      // Replaces the record with `id` by `change(record)`; nothing happens for an unknown id or
      // when the change hands the record back unchanged.
      const updateRecord = (id: string, change: (account: SenderAccount) => SenderAccount, counter = false) =>
        set((state) => {
          const index = state.accounts.findIndex((account) => account.id === id);
          if (index < 0) return state;
          const next = change(state.accounts[index]);
          if (next === state.accounts[index]) return state;
          const accounts = [...state.accounts];
          accounts[index] = next;
          return { accounts };
        }, counter ? { deferWrite: true } : undefined);

      return {
        accounts: [],
        addAccount(input) {
          const email = accountKeyOf(input.email);
          const method = connectionMethodOf(input);
          if (hasSmtpDuplicate(get().accounts, email, method)) return { success: false, message: DUPLICATE_SENDER_MESSAGE };
          const now = new Date();
          const account = buildSenderAccount(input, createAccountId(now.getTime()), now);
          set((state) => (hasSmtpDuplicate(state.accounts, email, method) ? state : { accounts: [account, ...state.accounts] }));
          return { success: true };
        },
        addOAuthAccount(input) {
          const email = accountKeyOf(input.email);
          if (hasOAuthRecord(get().accounts, email)) return { success: false, message: DUPLICATE_OAUTH_SENDER_MESSAGE };
          const now = new Date();
          const account = buildOAuthAccount(input, createAccountId(now.getTime()), now);
          set((state) => (hasOAuthRecord(state.accounts, email) ? state : { accounts: [account, ...state.accounts] }));
          return { success: true, accountId: account.id };
        },
        updateOAuthConnection(id, input) {
          const now = new Date();
          updateRecord(id, (account) => applyOAuthConnection(account, input, now));
        },
        updateOAuthAccountSettings(id, update) {
          const now = new Date();
          updateRecord(id, (account) => applyOAuthSettings(account, update, now));
        },
        updateAccount(id, input) {
          const now = new Date();
          updateRecord(id, (account) => applyAccountUpdate(account, input, now));
        },
        deleteAccount(id) {
          set((state) =>
            state.accounts.some((account) => account.id === id) ? { accounts: state.accounts.filter((account) => account.id !== id) } : state,
          );
        },
        updateStatus(id, status) {
          const at = new Date().toISOString();
          updateRecord(id, (account) => ({ ...account, status, updatedAt: at }));
        },
        incrementSentToday(id, count = 1) {
          const now = new Date();
          updateRecord(id, (account) => addToSentToday(account, count, now), true);
        },
        recordDeliveryAccepted(id) {
          const now = new Date();
          updateRecord(id, (account) => applyDeliveryAccepted(account, now), true);
        },
        recordDeliveryFailure(id, reason) {
          const now = new Date();
          updateRecord(id, (account) => applyDeliveryFailure(account, reason, now), true);
        },
        recordPreflightResult(id, result) {
          const now = new Date();
          updateRecord(id, (account) => applyPreflightResult(account, result, now));
        },
        updateMailboxSyncState(id, update) {
          const now = new Date();
          updateRecord(id, (account) => applyMailboxSyncState(account, update, now));
        },
        repairSentToday(sentToday) {
          const now = new Date();
          set((state) => {
            let changed = false;
            const accounts = state.accounts.map((account) => {
              const repaired = raiseSentToday(account, sentToday.get(account.id) ?? 0, now);
              if (repaired !== account) changed = true;
              return repaired;
            });
            return changed ? { accounts } : state;
          });
        },
        ensureDailyCountersCurrent() {
          const now = new Date();
          set((state) => {
            let changed = false;
            const accounts = state.accounts.map((account) => {
              const rolled = rollDailyCounter(account, now);
              if (rolled !== account) changed = true;
              return rolled;
            });
            return changed ? { accounts } : state;
          });
        },
      };
    },
    {
      name: SENDER_ACCOUNTS_STORAGE_KEY,
      version: SENDER_ACCOUNTS_STORAGE_VERSION,
      label: 'sender accounts',
      backend: { kind: 'key-value', storage },
      partialize: (state) => ({ accounts: state.accounts }),
      migrate: (state) => migrateSenderAccountsState(state),
      check: checkSenderAccountsState,
      onLoadProblem: (error) => console.error('Velmora could not rehydrate sender accounts.', error),
      onHydrated: (getState) => getState().ensureDailyCountersCurrent(),
    },
  );
}

export const useSenderAccountsStore = createSenderAccountsStore();

let rolloverRunning = false;

// Keeps every sender's daily counter on today's date: at once, every 30 s, and whenever the
// window gains focus, is shown again or becomes visible. One set of timers at a time; the
// returned function (also run on "beforeunload") removes them.
export function startDailyCounterRollover(store: Pick<PersistedStore<SenderAccountsState>, 'getState'> = useSenderAccountsStore): () => void {
  if (rolloverRunning || typeof window === 'undefined' || typeof document === 'undefined') return () => undefined;
  rolloverRunning = true;
  const roll = () => store.getState().ensureDailyCountersCurrent();
  const onVisibilityChange = () => {
    if (document.visibilityState === 'visible') roll();
  };
  roll();
  const interval = window.setInterval(roll, 30_000);
  window.addEventListener('focus', roll);
  window.addEventListener('pageshow', roll);
  document.addEventListener('visibilitychange', onVisibilityChange);
  const stop = () => {
    window.clearInterval(interval);
    window.removeEventListener('focus', roll);
    window.removeEventListener('pageshow', roll);
    document.removeEventListener('visibilitychange', onVisibilityChange);
    window.removeEventListener('beforeunload', stop);
    rolloverRunning = false;
  };
  window.addEventListener('beforeunload', stop, { once: true });
  return stop;
}

startDailyCounterRollover();
