import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { createKeyValueStorage, flushAllPersistedStores, useStorageNoticeStore } from '../platform/storage';
import { DEFERRED_WRITE_MS } from '../platform/storage/persisted';
import { freshStorage } from '../testing/storage';
import { localDateKey } from './counters';
import { deriveSenderStatus } from './records';
import { createSenderAccountsStore, startDailyCounterRollover } from './senderAccountsStore';
import { oauthInput, senderAccount, smtpInput } from '../testing/senderFixtures';
import { SENDER_ACCOUNTS_STORAGE_KEY, type SenderAccount } from './types';

const savedZone = process.env.TZ;
beforeAll(() => {
  process.env.TZ = 'Asia/Kolkata';
  // The application's own timers started when the module loaded; tests run their own.
  window.dispatchEvent(new Event('beforeunload'));
});
afterAll(() => {
  process.env.TZ = savedZone;
});
beforeEach(() => {
  freshStorage();
  useStorageNoticeStore.setState({ notices: [] });
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

function stored(): { state: { accounts: SenderAccount[] }; version: number } {
  return JSON.parse(localStorage.getItem(SENDER_ACCOUNTS_STORAGE_KEY)!);
}

function storeWith(accounts: SenderAccount[], version = 6) {
  localStorage.setItem(SENDER_ACCOUNTS_STORAGE_KEY, JSON.stringify({ state: { accounts }, version }));
  return createSenderAccountsStore();
}

describe('adding senders', () => {
  it('stores the address trimmed and lower-cased and writes the whole state at once', () => {
    const store = createSenderAccountsStore();
    expect(store.getState().addAccount(smtpInput({ name: ' Sales ', email: '  Sales@Example.COM ', smtpHost: '  ', imapEnabled: false, imapVerified: true }))).toEqual({ success: true });
    const [account] = store.getState().accounts;
    expect(account).toMatchObject({ name: 'Sales', email: 'sales@example.com', connectionMethod: 'smtp', sentToday: 0, imapVerified: false, status: 'error' });
    expect(account).not.toHaveProperty('smtpHost');
    expect(account).not.toHaveProperty('healthStatus');
    expect(account.id).toMatch(/^account-\d+-[0-9a-z]{0,6}$/);
    expect(stored()).toEqual({ state: { accounts: [account] }, version: 6 });
  });

  it('refuses a second SMTP sender of the address in other capitals, accepts an OAuth one', () => {
    const store = createSenderAccountsStore();
    store.getState().addAccount(smtpInput());
    expect(store.getState().addAccount(smtpInput({ email: 'SALES@example.com' }))).toEqual({ success: false, message: 'This sender email already exists.' });
    const oauth = store.getState().addOAuthAccount(oauthInput({ email: ' Sales@Example.com' }));
    expect(oauth).toEqual({ success: true, accountId: expect.stringMatching(/^account-/) });
    expect(store.getState().accounts).toHaveLength(2);
  });

  it('builds a connected OAuth sender and refuses the address through another OAuth provider', () => {
    const store = createSenderAccountsStore();
    store.getState().addOAuthAccount(oauthInput({ name: '  ', provider: 'zoho', region: ' in ', apiBaseUrl: ' ' }));
    expect(store.getState().accounts[0]).toMatchObject({
      name: 'sales@example.com',
      status: 'connected',
      connectionMethod: 'oauth',
      dailyLimit: 50,
      oauthConnected: true,
      oauthProviderAccountId: '1234',
      oauthRegion: 'in',
      color: '#E42527',
      signature: '',
      smtpEnabled: false,
    });
    expect(store.getState().accounts[0]).not.toHaveProperty('oauthApiBaseUrl');
    expect(store.getState().addOAuthAccount(oauthInput({ provider: 'outlook' }))).toEqual({ success: false, message: 'This API sender account is already connected.' });
  });
});

describe('editing senders', () => {
  it('updateAccount replaces the editable fields and keeps counters, health and the OAuth client', () => {
    const store = storeWith([senderAccount({ sentToday: 9, sentTodayDate: localDateKey(new Date()), healthStatus: 'warning', consecutiveFailures: 1, oauthConfigurationSource: 'custom', oauthLastError: 'x' })]);
    store.getState().updateAccount('account-1-abc', smtpInput({ name: 'New', email: 'NEW@x.io', smtpVerified: false }));
    expect(store.getState().accounts[0]).toMatchObject({ name: 'New', email: 'new@x.io', status: 'disconnected', sentToday: 9, healthStatus: 'warning', consecutiveFailures: 1, oauthConfigurationSource: 'custom' });
    expect(store.getState().accounts[0]).not.toHaveProperty('oauthLastError');
  });

  it('updateOAuthAccountSettings stores a whole limit of at least 1 and leaves SMTP records alone', () => {
    const store = storeWith([senderAccount({ id: 'o', connectionMethod: 'oauth', oauthConnected: true }), senderAccount({ id: 's' })]);
    const smtpBefore = store.getState().accounts[1];
    const update = { name: ' ', dailyLimit: 0.5, signature: 'Sig', color: '#000000', warmupEnabled: true };
    store.getState().updateOAuthAccountSettings('o', update);
    store.getState().updateOAuthAccountSettings('s', update);
    expect(store.getState().accounts[0]).toMatchObject({ name: 'sales@example.com', dailyLimit: 1, signature: 'Sig', warmupEnabled: true });
    expect(store.getState().accounts[1]).toBe(smtpBefore);
  });

  it('updateOAuthConnection reconnects and clears the last OAuth error, keeping limit and counters', () => {
    const store = storeWith([senderAccount({ connectionMethod: 'oauth', oauthConnected: false, status: 'disconnected', oauthLastError: 'expired', dailyLimit: 70, sentToday: 3, sentTodayDate: localDateKey(new Date()) })]);
    store.getState().updateOAuthConnection('account-1-abc', oauthInput({ configurationSource: 'custom' }));
    expect(store.getState().accounts[0]).toMatchObject({ status: 'connected', oauthConnected: true, oauthConfigurationSource: 'custom', dailyLimit: 70, sentToday: 3 });
    expect(store.getState().accounts[0]).not.toHaveProperty('oauthLastError');
  });

  it('actions on an id that is not stored change and write nothing', () => {
    const store = storeWith([senderAccount()]);
    const before = store.getState().accounts;
    const write = vi.spyOn(Storage.prototype, 'setItem');
    store.getState().updateStatus('nope', 'error');
    store.getState().incrementSentToday('nope');
    store.getState().recordDeliveryFailure('nope', 'x');
    store.getState().deleteAccount('nope');
    expect(store.getState().accounts).toBe(before);
    expect(write).not.toHaveBeenCalled();
  });
});

describe('health', () => {
  type Step = ['accepted'] | ['failed', string] | ['preflight', boolean];
  it.each<[string, Step[], string, number]>([
    ['one failure warns', [['failed', 'x']], 'warning', 1],
    ['two failures in a row need attention', [['failed', 'x'], ['failed', 'y']], 'needs-attention', 2],
    ['an accepted delivery heals and ends the streak', [['failed', 'x'], ['failed', 'y'], ['accepted']], 'healthy', 0],
    ['a failed preflight needs attention', [['preflight', false]], 'needs-attention', 0],
    ['a passed preflight during a streak warns', [['failed', 'a'], ['failed', 'b'], ['failed', 'c'], ['preflight', true]], 'warning', 3],
    ['a passed preflight without a streak is healthy', [['preflight', false], ['preflight', true]], 'healthy', 0],
  ])('%s', async (_case, steps, health, streak) => {
    const store = storeWith([senderAccount()]);
    for (const step of steps) {
      if (step[0] === 'accepted') store.getState().recordDeliveryAccepted('account-1-abc');
      else if (step[0] === 'failed') store.getState().recordDeliveryFailure('account-1-abc', step[1]);
      else store.getState().recordPreflightResult('account-1-abc', { success: step[1], message: ' checked ' });
    }
    const [account] = store.getState().accounts;
    expect({ health: account.healthStatus, streak: account.consecutiveFailures ?? 0 }).toEqual({ health, streak });
    await store.persist.flush();
    expect(stored().state.accounts[0]).toMatchObject({ healthStatus: health });
  });

  it('books delivery counts, times and the failure reason', () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date('2025-02-02T10:00:00Z'));
    const store = storeWith([senderAccount()]);
    store.getState().recordDeliveryFailure('account-1-abc', '   ');
    store.getState().recordDeliveryAccepted('account-1-abc');
    expect(store.getState().accounts[0]).toMatchObject({
      totalDeliveryAttempts: 2,
      acceptedDeliveries: 1,
      failedDeliveryAttempts: 1,
      lastFailureReason: 'Unknown provider failure.',
      lastFailureAt: '2025-02-02T10:00:00.000Z',
      lastSuccessfulSendAt: '2025-02-02T10:00:00.000Z',
    });
  });

  it.each([
    ['a failed preflight of an SMTP sender keeps its OAuth error', 'smtp', false, 'old'],
    ['a failed preflight of an OAuth sender stores the message', 'oauth', false, 'Token expired.'],
    ['a passed preflight clears it', 'oauth', true, undefined],
  ] as const)('%s', (_case, connectionMethod, success, oauthLastError) => {
    const store = storeWith([senderAccount({ connectionMethod, oauthLastError: 'old' })]);
    store.getState().recordPreflightResult('account-1-abc', { success, message: ' Token expired. ' });
    expect(store.getState().accounts[0].oauthLastError).toBe(oauthLastError);
    expect(store.getState().accounts[0]).toMatchObject({ lastPreflightSuccessful: success, lastPreflightMessage: 'Token expired.' });
  });

  it('a mailbox sync with a blank error and no time clears the error and keeps the time', () => {
    const store = storeWith([senderAccount({ lastMailboxSyncAt: '2025-01-01T00:00:00Z', lastMailboxSyncError: 'IMAP down' })]);
    store.getState().updateMailboxSyncState('account-1-abc', { error: '   ' });
    expect(store.getState().accounts[0].lastMailboxSyncAt).toBe('2025-01-01T00:00:00Z');
    expect(store.getState().accounts[0]).not.toHaveProperty('lastMailboxSyncError');
  });
});

describe('what the readiness check reads', () => {
  it.each([
    ['an enabled, verified, complete SMTP sender', {}, 'connected'],
    ['an enabled, verified SMTP sender without a username', { smtpUsername: ' ' }, 'error'],
    ['port 0', { smtpPort: 0 }, 'error'],
    ['no security', { smtpSecurity: undefined }, 'error'],
    ['disabled SMTP, whatever its settings', { smtpEnabled: false, smtpHost: '' }, 'disconnected'],
    ['unverified SMTP', { smtpVerified: false }, 'disconnected'],
    ['a connected OAuth sender', { connectionMethod: 'oauth', oauthConnected: true, smtpEnabled: false }, 'connected'],
    ['a disconnected OAuth sender', { connectionMethod: 'oauth', oauthConnected: false }, 'disconnected'],
  ] as const)('deriveSenderStatus: %s', (_case, overrides, status) => {
    expect(deriveSenderStatus(smtpInput(overrides as never))).toBe(status);
  });

  it('sentToday reads today\'s figure once the counters are current, and incrementSentToday counts whole sends', () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date('2025-03-05T06:00:00Z'));
    const store = storeWith([senderAccount({ dailyLimit: 50, sentToday: 50, sentTodayDate: '2025-03-05' })]);
    expect(store.getState().accounts[0].sentToday).toBe(50);
    vi.setSystemTime(new Date('2025-03-05T18:31:00Z'));
    store.getState().ensureDailyCountersCurrent();
    expect(store.getState().accounts[0]).toMatchObject({ sentToday: 0, sentTodayDate: '2025-03-06' });
    store.getState().incrementSentToday('account-1-abc', 2.9);
    store.getState().incrementSentToday('account-1-abc', 0.7);
    expect(store.getState().accounts[0].sentToday).toBe(2);
  });
});

describe('the counters of each send', () => {
  it('are stored a moment later with the changes meanwhile, at once by another change, and by the quit flush', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const store = storeWith([senderAccount({ dailyLimit: 5, sentToday: 0, sentTodayDate: localDateKey(new Date()) })]);
    const write = vi.spyOn(Storage.prototype, 'setItem');
    const id = 'account-1-abc';
    for (let send = 0; send < 3; send += 1) {
      store.getState().incrementSentToday(id, 1);
      store.getState().recordDeliveryAccepted(id);
    }
    store.getState().recordDeliveryFailure(id, '451 try later');
    expect(write).not.toHaveBeenCalled();
    expect(stored().state.accounts[0].sentToday).toBe(0);
    vi.advanceTimersByTime(DEFERRED_WRITE_MS);
    expect(write).toHaveBeenCalledTimes(1);
    expect(stored().state.accounts[0]).toMatchObject({ sentToday: 3, acceptedDeliveries: 3, failedDeliveryAttempts: 1 });

    // Another change writes the waiting counters along with itself.
    store.getState().incrementSentToday(id, 1);
    store.getState().updateStatus(id, 'connected');
    expect(write).toHaveBeenCalledTimes(2);
    expect(stored().state.accounts[0]).toMatchObject({ sentToday: 4, status: 'connected' });
    vi.advanceTimersByTime(DEFERRED_WRITE_MS);
    expect(write).toHaveBeenCalledTimes(2);

    // The quit flush stores the last counter; the daily limit holds in the next session.
    store.getState().incrementSentToday(id, 1);
    await flushAllPersistedStores();
    const next = createSenderAccountsStore();
    expect(next.getState().accounts[0]).toMatchObject({ sentToday: 5, dailyLimit: 5 });
  });

  it('are stored when the page is left before the moment is over', () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const store = storeWith([senderAccount({ sentToday: 0, sentTodayDate: localDateKey(new Date()) })]);
    store.getState().incrementSentToday('account-1-abc', 2);
    window.dispatchEvent(new Event('pagehide'));
    expect(stored().state.accounts[0].sentToday).toBe(2);
  });
});

describe('loading', () => {
  it('migrates version 5 records and writes them back as version 6; the counter date stays absent', () => {
    const old = senderAccount({ status: 'error' }) as Partial<SenderAccount>;
    for (const field of ['connectionMethod', 'oauthConnected', 'oauthScopes', 'imapVerified', 'sentToday', 'sentTodayDate'] as const) delete old[field];
    const connected = { ...old, id: 'account-2-x', status: 'connected' };
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date('2025-03-05T06:00:00Z'));
    const writes: string[] = [];
    const storage = createKeyValueStorage(() => localStorage);
    const realSet = storage.setItem;
    storage.setItem = (key, text) => {
      writes.push(text);
      realSet(key, text);
    };
    localStorage.setItem(SENDER_ACCOUNTS_STORAGE_KEY, JSON.stringify({ state: { accounts: [old, connected] }, version: 5 }));
    const store = createSenderAccountsStore(storage);
    const migrated = JSON.parse(writes[0]);
    expect(migrated.version).toBe(6);
    expect(migrated.state.accounts[0]).toMatchObject({ connectionMethod: 'smtp', oauthConnected: false, oauthScopes: [], imapVerified: false, healthStatus: 'needs-attention', totalDeliveryAttempts: 0, acceptedDeliveries: 0, failedDeliveryAttempts: 0, consecutiveFailures: 0, sentToday: 0 });
    expect(migrated.state.accounts[0]).not.toHaveProperty('sentTodayDate');
    expect(migrated.state.accounts[1].healthStatus).toBe('healthy');
    // Then the counters are moved to today.
    expect(store.getState().accounts.map((account) => account.sentTodayDate)).toEqual(['2025-03-05', '2025-03-05']);
  });

  it('rolls yesterday\'s counters over after loading; the same day again changes and writes nothing', () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date('2025-03-05T06:00:00Z'));
    const store = storeWith([senderAccount({ sentToday: 40, sentTodayDate: '2025-03-04' })]);
    expect(store.getState().accounts[0]).toMatchObject({ sentToday: 0, sentTodayDate: '2025-03-05', updatedAt: '2025-03-05T06:00:00.000Z' });
    expect(stored().state.accounts[0].sentToday).toBe(0);
    const write = vi.spyOn(Storage.prototype, 'setItem');
    store.getState().ensureDailyCountersCurrent();
    expect(write).not.toHaveBeenCalled();
  });

  it('sets an unreadable value aside, logs the rehydrate line and tells the user', () => {
    const log = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    localStorage.setItem(SENDER_ACCOUNTS_STORAGE_KEY, '{"state":{"accounts":[');
    const store = createSenderAccountsStore();
    expect(store.getState().accounts).toEqual([]);
    expect(log).toHaveBeenCalledWith('Velmora could not rehydrate sender accounts.', expect.any(Error));
    const aside = Object.keys(localStorage).filter((key) => key.startsWith(`${SENDER_ACCOUNTS_STORAGE_KEY}:kept-aside:`));
    expect(aside.map((key) => localStorage.getItem(key))).toEqual(['{"state":{"accounts":[']);
    expect(useStorageNoticeStore.getState().notices).toEqual([expect.objectContaining({ kind: 'kept-aside', storeKey: SENDER_ACCOUNTS_STORAGE_KEY })]);
  });

  it('loads the valid records and sets aside the text holding one with fields of the wrong type', () => {
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const text = JSON.stringify({ state: { accounts: [senderAccount({ sentTodayDate: '2999-01-01' }), { ...senderAccount({ id: 'bad' }), dailyLimit: 'lots' }] }, version: 6 });
    localStorage.setItem(SENDER_ACCOUNTS_STORAGE_KEY, text);
    const store = createSenderAccountsStore();
    expect(store.getState().accounts.map((account) => account.id)).toEqual(['account-1-abc']);
    const aside = Object.keys(localStorage).filter((key) => key.includes(':kept-aside:'));
    expect(localStorage.getItem(aside[0])).toBe(text);
  });

  it('reports a failed write and keeps the change in memory', () => {
    const log = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const store = createSenderAccountsStore();
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new DOMException('The quota has been exceeded.', 'QuotaExceededError');
    });
    store.getState().addAccount(smtpInput());
    expect(store.getState().accounts).toHaveLength(1);
    expect(store.persist.lastError()).toBe('The quota has been exceeded.');
    expect(log).toHaveBeenCalled();
    expect(useStorageNoticeStore.getState().notices[0]).toMatchObject({ kind: 'write-failed', storeKey: SENDER_ACCOUNTS_STORAGE_KEY });
  });
});

describe('startDailyCounterRollover', () => {
  it('rolls at once, every 30 s, on focus, page show and becoming visible, until the page unloads', () => {
    vi.useFakeTimers();
    vi.setSystemTime(new Date('2025-03-05T18:29:00Z')); // 23:59 local
    const store = storeWith([senderAccount({ sentToday: 12, sentTodayDate: '2025-03-05' })]);
    const roll = vi.spyOn(store.getState(), 'ensureDailyCountersCurrent');
    startDailyCounterRollover(store);
    expect(startDailyCounterRollover(store)).toBeTypeOf('function'); // a second start adds no timers
    expect(roll).toHaveBeenCalledTimes(1);
    expect(store.getState().accounts[0].sentToday).toBe(12);

    vi.advanceTimersByTime(60_000); // past local midnight
    expect(roll).toHaveBeenCalledTimes(3);
    expect(store.getState().accounts[0]).toMatchObject({ sentToday: 0, sentTodayDate: '2025-03-06' });

    window.dispatchEvent(new Event('focus'));
    window.dispatchEvent(new Event('pageshow'));
    document.dispatchEvent(new Event('visibilitychange'));
    expect(roll).toHaveBeenCalledTimes(6);

    window.dispatchEvent(new Event('beforeunload'));
    vi.advanceTimersByTime(120_000);
    window.dispatchEvent(new Event('focus'));
    expect(roll).toHaveBeenCalledTimes(6);
  });
});
