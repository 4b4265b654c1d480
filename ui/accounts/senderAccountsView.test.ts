import { describe, expect, it } from 'vitest';
import {
  acceptanceText,
  allVisibleSelected,
  bulkDeleteConfirmLabel,
  bulkDeleteTitle,
  cardMenuItems,
  cardMessageLine,
  healthLabels,
  healthLevel,
  isSendable,
  noFilters,
  providerLine,
  summarizeSenders,
  toggleSelected,
  toggleVisibleSelection,
  usagePercent,
  visibleSenders,
  withoutMissing,
  type BulkDeletionFailure,
  type SenderFilters,
} from './senderAccountsView';
import { senderAccount } from '../testing/senderFixtures';
import type { SenderAccount } from '../senders/types';

const smtpConnected = senderAccount({ id: 'a', name: 'Sales', email: 'sales@example.com', provider: 'smtp', dailyLimit: 100, sentToday: 40 });
const smtpPaused = senderAccount({ id: 'b', name: 'Support', email: 'help@example.com', provider: 'gmail', status: 'disconnected', dailyLimit: 30, sentToday: 5 });
const broken = senderAccount({ id: 'c', name: 'Billing', email: 'billing@example.com', provider: 'yahoo', status: 'error', dailyLimit: 20, sentToday: 1 });
const google = senderAccount({
  id: 'd',
  name: 'Founder',
  email: 'founder@example.com',
  provider: 'gmail',
  connectionMethod: 'oauth',
  oauthConnected: true,
  oauthProviderAccountId: 'g-1',
  smtpEnabled: false,
  smtpVerified: false,
  dailyLimit: 50,
  sentToday: 0,
});
const all = [smtpConnected, smtpPaused, broken, google];

describe('summary', () => {
  it('counts capacity of connected senders only and sends of all', () => {
    expect(summarizeSenders(all)).toEqual({ total: 4, connected: 2, disconnected: 1, error: 1, dailyCapacity: 150, sentToday: 46 });
    expect(summarizeSenders([])).toEqual({ total: 0, connected: 0, disconnected: 0, error: 0, dailyCapacity: 0, sentToday: 0 });
  });
});

describe('visible senders', () => {
  const view = (filters: Partial<SenderFilters>) => visibleSenders(all, { ...noFilters, ...filters }).map((account) => account.id);

  it.each<[string, Partial<SenderFilters>, string[]]>([
    ['no filter keeps the store order', {}, ['a', 'b', 'c', 'd']],
    ['"Needs attention" shows the senders in error', { status: 'error' }, ['c']],
    ['by provider', { provider: 'gmail' }, ['b', 'd']],
    ['API / OAuth', { connection: 'oauth' }, ['d']],
    ['SMTP, an absent method read as SMTP', { connection: 'smtp' }, ['a', 'b', 'c']],
    ['search by name, in any case and with blanks', { search: '  SUPP ' }, ['b']],
    ['search by address', { search: 'billing@' }, ['c']],
    ['search by provider id', { search: 'yahoo' }, ['c']],
    ['search by status', { search: 'disconnected' }, ['b']],
    ['the connection method is not searched', { search: 'oauth' }, []],
    ['filters combine', { provider: 'gmail', connection: 'smtp' }, ['b']],
  ])('%s', (_name, filters, ids) => {
    expect(view(filters)).toEqual(ids);
  });
});

describe('selection', () => {
  it('a box toggles its id; the bulk button works on the visible senders only', () => {
    const one = toggleSelected(new Set(), 'a');
    expect([...one]).toEqual(['a']);
    expect([...toggleSelected(one, 'a')]).toEqual([]);

    const visible = [smtpPaused, broken];
    const outside = new Set(['a']);
    expect(allVisibleSelected(visible, outside)).toBe(false);
    const added = toggleVisibleSelection(visible, outside);
    expect([...added].sort()).toEqual(['a', 'b', 'c']);
    expect(allVisibleSelected(visible, added)).toBe(true);
    expect([...toggleVisibleSelection(visible, added)]).toEqual(['a']);
    expect(allVisibleSelected([], new Set())).toBe(false);
  });

  it('ids of senders that are gone are dropped, and an unchanged set is the same set', () => {
    const selected = new Set(['a', 'gone']);
    expect([...withoutMissing(selected, all)]).toEqual(['a']);
    const kept = new Set(['a', 'b']);
    expect(withoutMissing(kept, all)).toBe(kept);
  });
});

describe('cards', () => {
  it.each<[string, Partial<SenderAccount>, number]>([
    ['40 of 100', { sentToday: 40, dailyLimit: 100 }, 40],
    ['rounded', { sentToday: 1, dailyLimit: 3 }, 33],
    ['capped at 100', { sentToday: 130, dailyLimit: 100 }, 100],
    ['a limit of 0 shows 0', { sentToday: 5, dailyLimit: 0 }, 0],
  ])('usage: %s', (_name, overrides, percent) => {
    expect(usagePercent(senderAccount(overrides))).toBe(percent);
  });

  // The rate as every other view writes it: a share short of the whole never reads 100%, a share
  // above none never reads 0%, and a sender without attempts shows no rate at all.
  it.each<[string, Partial<SenderAccount>, string | null]>([
    ['no attempts', {}, null],
    ['no attempts, counters at 0', { totalDeliveryAttempts: 0, acceptedDeliveries: 0 }, null],
    ['2 of 3', { totalDeliveryAttempts: 3, acceptedDeliveries: 2 }, '67%'],
    ['299 of 300', { totalDeliveryAttempts: 300, acceptedDeliveries: 299 }, '99.7%'],
    ['1 of 300', { totalDeliveryAttempts: 300, acceptedDeliveries: 1 }, '0.3%'],
    ['none of 4', { totalDeliveryAttempts: 4, acceptedDeliveries: 0 }, '0%'],
    ['all of 300', { totalDeliveryAttempts: 300, acceptedDeliveries: 300 }, '100%'],
  ])('acceptance: %s', (_name, overrides, text) => {
    expect(acceptanceText(senderAccount(overrides))).toBe(text);
  });

  it('health falls back on the status, and the message line prefers the last failure', () => {
    expect(healthLabels[healthLevel(senderAccount({ status: 'connected' }))]).toBe('Healthy');
    expect(healthLabels[healthLevel(senderAccount({ status: 'error' }))]).toBe('Needs attention');
    expect(healthLabels[healthLevel(senderAccount({ status: 'connected', healthStatus: 'warning' }))]).toBe('Warning');
    expect(cardMessageLine(senderAccount({ lastFailureReason: '550 rejected', lastPreflightMessage: 'ok' }))).toBe('550 rejected');
    expect(cardMessageLine(senderAccount({ lastPreflightMessage: 'Preflight passed.' }))).toBe('Preflight passed.');
    expect(cardMessageLine(senderAccount({}))).toBeNull();
  });

  it('provider lines', () => {
    expect(providerLine(smtpPaused)).toBe('Gmail SMTP + IMAP');
    expect(providerLine(google)).toBe('Gmail API (OAuth)');
    expect(providerLine(senderAccount({ connectionMethod: 'oauth', provider: 'yahoo' }))).toBe('Email API (OAuth)');
  });

  it.each<[string, SenderAccount, boolean, string[]]>([
    ['a connected SMTP sender', smtpConnected, true, ['Send test email', 'Edit account', 'Pause sending', 'Delete account']],
    ['a paused SMTP sender', smtpPaused, false, ['Edit account', 'Edit & verify connection', 'Delete account']],
    [
      'an unverified but connected SMTP sender cannot send',
      senderAccount({ smtpVerified: false }),
      false,
      ['Edit account', 'Pause sending', 'Delete account'],
    ],
    ['a connected Google sender', google, true, ['Send test email', 'Edit Gmail API settings', 'Reconnect Google', 'Delete account']],
    [
      'a disconnected Zoho sender',
      senderAccount({ connectionMethod: 'oauth', provider: 'zoho', oauthConnected: false, status: 'disconnected' }),
      false,
      ['Edit Zoho Mail API settings', 'Reconnect Zoho', 'Delete account'],
    ],
    [
      'an OAuth sender of a provider without OAuth texts',
      senderAccount({ connectionMethod: 'oauth', provider: 'mailgun', oauthConnected: true }),
      true,
      ['Send test email', 'Edit Email API settings', 'Reconnect API', 'Delete account'],
    ],
  ])('menu of %s', (_name, account, sendable, labels) => {
    expect(isSendable(account)).toBe(sendable);
    expect(cardMenuItems(account).map((item) => item.label)).toEqual(labels);
  });
});

describe('bulk deletion texts', () => {
  const failure = (n: number): BulkDeletionFailure => ({ accountId: `x${n}`, name: `N${n}`, email: `n${n}@example.com`, message: 'locked' });

  it.each<[string, number, BulkDeletionFailure[], string, string]>([
    ['one selected', 1, [], 'Delete 1 selected sender account?', 'Delete 1 account'],
    ['three selected', 3, [], 'Delete 3 selected sender accounts?', 'Delete 3 accounts'],
    ['one failed', 1, [failure(1)], '1 sender account could not be deleted', 'Retry 1'],
    ['two failed', 2, [failure(1), failure(2)], '2 sender accounts could not be deleted', 'Retry 2'],
  ])('%s', (_name, count, failures, title, confirm) => {
    expect(bulkDeleteTitle(count, failures)).toBe(title);
    expect(bulkDeleteConfirmLabel(count, failures)).toBe(confirm);
  });
});
