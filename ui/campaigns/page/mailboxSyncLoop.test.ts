import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { SenderAccount } from '../../senders';
import { deferred } from '../../testing/storage';
import { MAILBOX_SYNC_INTERVAL_MS, MAILBOX_SYNC_WAIT_MS, MailboxSyncLoop } from './mailboxSyncLoop';
import { pageSender } from '../../testing/campaignsPageHarness';

function mailbox(id: string, fields: Partial<SenderAccount> = {}): SenderAccount {
  return pageSender(id, { imapEnabled: true, imapVerified: true, ...fields });
}

// A loop over a changeable account list whose syncs wait until the test settles them.
function scriptedLoop(initial: SenderAccount[]) {
  let accounts = initial;
  const calls: Array<{ id: string; limit: number; done: ReturnType<typeof deferred<void>> }> = [];
  const syncing = new Set<string>();
  const logs: Array<[string, unknown]> = [];
  const loop = new MailboxSyncLoop({
    accounts: () => accounts,
    syncAccount: (account, limit) => {
      const done = deferred<void>();
      calls.push({ id: account.id, limit, done });
      return done.promise;
    },
    syncing: { has: (id) => syncing.has(id), add: (id) => syncing.add(id), remove: (id) => syncing.delete(id) },
    log: (message, error) => logs.push([message, error]),
  });
  const settle = async (index: number, error?: unknown) => {
    if (error) calls[index].done.reject(error);
    else calls[index].done.resolve();
    await vi.advanceTimersByTimeAsync(0);
  };
  return { loop, calls, syncing, logs, settle, setAccounts: (next: SenderAccount[]) => (accounts = next), ids: () => calls.map((call) => call.id) };
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('the mailbox-sync loop', () => {
  it('syncs eligible senders one at a time in store order, 50 messages each, and logs failures', async () => {
    const t = scriptedLoop([mailbox('a'), mailbox('off', { imapEnabled: false }), mailbox('unverified', { imapVerified: false }), mailbox('b')]);
    t.loop.start();
    await vi.advanceTimersByTimeAsync(0);
    expect(t.calls.map((call) => [call.id, call.limit])).toEqual([['a', 50]]);
    expect([...t.syncing]).toEqual(['a']);
    const failure = new Error('IMAP login failed');
    await t.settle(0, failure);
    expect(t.logs).toEqual([['Mailbox sync failed for a@senders.test:', failure]]);
    expect(t.ids()).toEqual(['a', 'b']);
    await t.settle(1);
    expect(t.syncing.size).toBe(0);
    t.loop.stop();
  });

  it('runs each pass to its end although the account list changes, and starts the next 60 s later', async () => {
    const t = scriptedLoop([mailbox('a'), mailbox('b'), mailbox('c')]);
    t.loop.start();
    await vi.advanceTimersByTimeAsync(0);
    // Every sync records its time on the sender, which replaces the account list.
    t.setAccounts([mailbox('a', { lastMailboxSyncAt: '2026-01-01T00:00:00.000Z' }), mailbox('b'), mailbox('c')]);
    await t.settle(0);
    // A sender added during the pass is taken; one removed is not.
    t.setAccounts([mailbox('a'), mailbox('b'), mailbox('d')]);
    await t.settle(1);
    expect(t.ids()).toEqual(['a', 'b', 'd']);
    await t.settle(2);
    expect(t.ids()).toEqual(['a', 'b', 'd']);

    await vi.advanceTimersByTimeAsync(MAILBOX_SYNC_INTERVAL_MS - 1);
    expect(t.calls).toHaveLength(3);
    await vi.advanceTimersByTimeAsync(1);
    expect(t.ids()).toEqual(['a', 'b', 'd', 'a']);
    t.loop.stop();
  });

  it('measures the 60 s from the end of a pass, however long it took', async () => {
    const t = scriptedLoop([mailbox('a')]);
    t.loop.start();
    await vi.advanceTimersByTimeAsync(90_000);
    expect(t.calls).toHaveLength(1);
    await t.settle(0);
    await vi.advanceTimersByTimeAsync(59_999);
    expect(t.calls).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(t.calls).toHaveLength(2);
    t.loop.stop();
  });

  it('waits for one sender at most the wait limit, and keeps that sender marked until its sync ends', async () => {
    const t = scriptedLoop([mailbox('stuck'), mailbox('b')]);
    t.loop.start();
    await vi.advanceTimersByTimeAsync(MAILBOX_SYNC_WAIT_MS - 1);
    expect(t.ids()).toEqual(['stuck']);
    await vi.advanceTimersByTimeAsync(1);
    expect(t.ids()).toEqual(['stuck', 'b']);
    expect(t.logs).toEqual([['Mailbox sync for stuck@senders.test did not end within 150 s; going on with the other senders:', null]]);
    await t.settle(1);
    // The next pass skips the sender whose sync is still running, and takes it once it has ended.
    await vi.advanceTimersByTimeAsync(MAILBOX_SYNC_INTERVAL_MS);
    expect(t.ids()).toEqual(['stuck', 'b', 'b']);
    expect([...t.syncing]).toEqual(['stuck', 'b']);
    await t.settle(0, new Error('late failure'));
    expect(t.logs[1]).toEqual(['Mailbox sync failed for stuck@senders.test:', new Error('late failure')]);
    await t.settle(2);
    expect(t.syncing.size).toBe(0);
    await vi.advanceTimersByTimeAsync(MAILBOX_SYNC_INTERVAL_MS);
    expect(t.ids()).toEqual(['stuck', 'b', 'b', 'stuck']);
    t.loop.stop();
  });

  it('stops before its next sender when stopped, and never syncs a sender twice at the same time', async () => {
    const t = scriptedLoop([mailbox('a'), mailbox('b')]);
    t.loop.start();
    await vi.advanceTimersByTimeAsync(0);
    t.loop.stop();
    // The page opens again while the first sync is still running.
    t.loop.start();
    await vi.advanceTimersByTimeAsync(0);
    expect(t.ids()).toEqual(['a', 'b']);
    await t.settle(0);
    await t.settle(1);
    expect(t.ids()).toEqual(['a', 'b']);
    t.loop.stop();
    await vi.advanceTimersByTimeAsync(MAILBOX_SYNC_INTERVAL_MS * 3);
    expect(t.calls).toHaveLength(2);
  });
});
