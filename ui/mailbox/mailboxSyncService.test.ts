import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createSenderAccountsStore, type SenderAccount } from '../senders';
import { createContactStore } from '../contacts';
import { createDeliveryReportsStore, type MailboxBounceEvent, type MailboxReplyEvent } from '../delivery';
import { summarizeDeliveries } from '../delivery';
import { freshStorage } from '../testing/storage';
import { bounceEvent, record, replyEvent, senderAccount } from '../testing/deliveryFixtures';
import { MailboxBounceScanner, MailboxReplyScanner } from './mailboxScanners';
import { createMailboxSyncService, type MailboxSyncDependencies } from './mailboxSyncService';

const NOW = new Date('2025-03-05T08:00:00.000Z');

// The core's scan commands as the window sees them: each answer is a value, a rejection, or a
// rejection that comes only after the other scan has answered.
type Answer = { value: unknown } | { error: string; late?: boolean };
interface Call {
  cmd: string;
  args: Record<string, unknown>;
}

function installScans(answers: Record<string, Answer>): Call[] {
  const calls: Call[] = [];
  window.webkit = {
    messageHandlers: {
      velmora: {
        async postMessage(message: unknown) {
          const { cmd, args } = message as Call;
          calls.push({ cmd, args: structuredClone(args) });
          const answer = answers[cmd];
          if (!answer) throw new Error(`Command ${cmd} not found`);
          if ('error' in answer) {
            if (answer.late) await new Promise((resolve) => setTimeout(resolve, 5));
            throw new Error(answer.error);
          }
          return answer.value;
        },
      },
    },
  };
  return calls;
}

function bounces(events: MailboxBounceEvent[], message = 'Mailbox scan completed. 3 recent messages were inspected and 1 bounce events were identified.', scannedMessages = 3): Answer {
  return { value: { success: true, message, scannedMessages, bounceEvents: events } };
}

function replies(events: MailboxReplyEvent[], message = 'Reply scan completed. 4 recent messages were inspected and 2 reply events were identified.', scannedMessages = 4): Answer {
  return { value: { success: true, message, scannedMessages, replyEvents: events } };
}

const mailboxAccount = (fields: Partial<SenderAccount> = {}): SenderAccount =>
  senderAccount({
    id: 'account-1',
    email: ' Sales@Example.com ',
    imapEnabled: true,
    imapVerified: true,
    imapHost: ' imap.example.com ',
    imapPort: 993,
    imapUsername: 'sales@example.com',
    imapSecurity: 'implicitTls',
    lastMailboxSyncAt: '2025-03-01T00:00:00.000Z',
    ...fields,
  });

// Real stores: a report with one sent record per address, and one active contact per address.
async function setUp(account: SenderAccount = mailboxAccount(), extra: Partial<MailboxSyncDependencies> = {}) {
  const reports = createDeliveryReportsStore({ chunkSize: 25 });
  await reports.persist.whenHydrated();
  const sent = ['ann@example.com', 'bob@example.com', 'cy@example.com'].map((email) =>
    record('campaign-1', email, { status: 'sent', sentAt: '2025-03-01T10:00:00.000Z', attempts: 1 }),
  );
  reports.getState().saveReport('campaign-1', sent, summarizeDeliveries(sent));
  const contacts = createContactStore();
  for (const email of ['ann@example.com', 'bob@example.com', 'cy@example.com', 'dee@example.com']) {
    const added = contacts.getState().addContact({ email, firstName: '', lastName: '', company: '', phone: '', jobTitle: '', country: '', city: '', tags: [], listIds: [] });
    if (!added.success) throw new Error(added.error);
  }
  localStorage.setItem('velmora-sender-accounts', JSON.stringify({ state: { accounts: [account] }, version: 6 }));
  const senders = createSenderAccountsStore();
  const deps: MailboxSyncDependencies = {
    reconcileBounce: (event) => reports.getState().reconcileBounce(event),
    reconcileReply: (event) => reports.getState().reconcileReply(event),
    rememberScanWindow: (id, window) => reports.getState().rememberScanWindow(id, window),
    markContactBouncedByEmail: (address) => contacts.getState().markContactBouncedByEmail(address),
    markContactRepliedByEmail: (address, details) => contacts.getState().markContactRepliedByEmail(address, details),
    updateMailboxSyncState: (id, update) => senders.getState().updateMailboxSyncState(id, update),
    scanBounces: (email, configuration, count) => MailboxBounceScanner.scanRecent(email, configuration, count),
    scanReplies: (email, configuration, count) => MailboxReplyScanner.scanRecent(email, configuration, count),
    now: () => new Date(),
    ...extra,
  };
  const contactOf = (email: string) => contacts.getState().contacts.find((contact) => contact.email === email)!;
  const recordOf = (email: string) => reports.getState().reports['campaign-1'].records.find((entry) => entry.recipientEmail === email)!;
  const sender = () => senders.getState().accounts[0];
  return { service: createMailboxSyncService(deps), reports, contactOf, recordOf, sender, account };
}

beforeEach(() => {
  freshStorage();
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(NOW);
});
afterEach(() => {
  delete window.webkit;
  vi.useRealTimers();
});

const annBounce = bounceEvent({ eventId: '<b1@mx>', recipientEmail: 'ann@example.com' });
// A bounce of an address that has a contact but no delivery record.
const deeBounce = bounceEvent({ eventId: '<b2@mx>', recipientEmail: 'dee@example.com' });
const bobReply = replyEvent({ eventId: '<r1@x>', senderEmail: 'bob@example.com', receivedAt: 'Tue, 04 Mar 2025 09:15:00 +0100', subject: 'Re: Hello', preview: 'Sounds good.' });
const cyAutoReply = replyEvent({ eventId: '<r2@x>', senderEmail: 'cy@example.com', replyType: 'auto-reply', subject: 'Automatic reply' });

describe('syncAccount with both scans answering', () => {
  it('applies nothing until the delivery reports and contacts have loaded', async () => {
    let loaded!: () => void;
    const storesLoaded = vi.fn(() => new Promise<void>((resolve) => (loaded = resolve)));
    const { service, contactOf, recordOf } = await setUp(mailboxAccount(), { storesLoaded });
    installScans({ scan_saved_imap_bounces: bounces([annBounce]), scan_saved_imap_replies: replies([]) });

    const sync = service.syncAccount(mailboxAccount(), 50);
    await vi.waitFor(() => expect(storesLoaded).toHaveBeenCalled());
    expect(recordOf('ann@example.com').status).toBe('sent');
    expect(contactOf('ann@example.com').status).toBe('active');
    loaded();
    const result = await sync;
    expect(result).toMatchObject({ reconciledDeliveries: 1, suppressedContacts: 1 });
    expect(recordOf('ann@example.com').status).toBe('bounced');
  });

  it('applies bounces then replies, counts them and books the sync time', async () => {
    const { service, contactOf, recordOf, sender } = await setUp();
    const calls = installScans({ scan_saved_imap_bounces: bounces([annBounce, deeBounce]), scan_saved_imap_replies: replies([bobReply, cyAutoReply]) });

    const result = await service.syncAccount(mailboxAccount({ lastMailboxSyncError: 'old failure' }), 50);

    expect(result).toEqual({
      accountId: 'account-1',
      scannedMessages: 4,
      detectedBounces: 2,
      detectedReplies: 1,
      detectedAutoReplies: 1,
      reconciledDeliveries: 1,
      reconciledReplies: 2,
      suppressedContacts: 3,
      message:
        'Mailbox scan completed. 3 recent messages were inspected and 1 bounce events were identified. Reply scan completed. 4 recent messages were inspected and 2 reply events were identified.',
    });
    const configuration = { host: ' imap.example.com ', port: 993, username: 'sales@example.com', security: 'implicitTls', timeoutSeconds: 30 };
    expect(calls).toEqual([
      { cmd: 'scan_saved_imap_bounces', args: { accountKey: 'sales@example.com', configuration, maxMessages: 50 } },
      { cmd: 'scan_saved_imap_replies', args: { accountKey: 'sales@example.com', configuration, maxMessages: 50 } },
    ]);
    expect(recordOf('ann@example.com').status).toBe('bounced');
    expect(contactOf('ann@example.com').status).toBe('bounced');
    expect(contactOf('dee@example.com').status).toBe('bounced');
    expect(recordOf('bob@example.com').status).toBe('replied');
    expect(contactOf('bob@example.com')).toMatchObject({ status: 'blocked', hasReplied: true, lastRepliedAt: '2025-03-04T08:15:00.000Z', lastReplySubject: 'Re: Hello' });
    // The automatic reply reaches the delivery record but never the contact.
    expect(recordOf('cy@example.com').replyType).toBe('auto-reply');
    expect(contactOf('cy@example.com')).toMatchObject({ status: 'active', hasReplied: false });
    expect(sender().lastMailboxSyncAt).toBe(NOW.toISOString());
    expect(sender()).not.toHaveProperty('lastMailboxSyncError');
  });

  it('applies each event once: a second sync of the same inbox changes nothing', async () => {
    const { service, contactOf } = await setUp();
    installScans({ scan_saved_imap_bounces: bounces([annBounce]), scan_saved_imap_replies: replies([bobReply]) });
    await service.syncAccount(mailboxAccount());
    const annAfterFirst = contactOf('ann@example.com');
    const bobAfterFirst = contactOf('bob@example.com');
    vi.setSystemTime(new Date(NOW.getTime() + 60_000));

    const second = await service.syncAccount(mailboxAccount());

    expect(second).toMatchObject({ detectedBounces: 1, detectedReplies: 1, reconciledDeliveries: 0, reconciledReplies: 0, suppressedContacts: 0 });
    expect(contactOf('ann@example.com')).toBe(annAfterFirst);
    expect(contactOf('bob@example.com')).toBe(bobAfterFirst);
  });

  it('a human reply whose date does not parse is booked at the time of the sync', async () => {
    const { service, contactOf } = await setUp();
    installScans({ scan_saved_imap_bounces: bounces([]), scan_saved_imap_replies: replies([{ ...bobReply, receivedAt: 'sometime last week' }]) });
    await service.syncAccount(mailboxAccount());
    expect(contactOf('bob@example.com').lastRepliedAt).toBe(NOW.toISOString());
  });

  it('asks for 1 to 100 whole messages', async () => {
    const { service } = await setUp();
    const calls = installScans({ scan_saved_imap_bounces: bounces([]), scan_saved_imap_replies: replies([]) });
    for (const count of [0, 7.9, 500]) await service.syncAccount(mailboxAccount(), count);
    expect(calls.filter((call) => call.cmd === 'scan_saved_imap_bounces').map((call) => call.args.maxMessages)).toEqual([1, 7, 100]);
  });
});

describe('the memory of applied events, with many senders', () => {
  // 41 senders with 50 bounces each in their scan window: 2,050 events, more than the last 2,000
  // ids the memory keeps in any case.
  const SENDERS = 41;
  const accounts = Array.from({ length: SENDERS }, (_, index) => mailboxAccount({ id: `account-${index}`, email: `s${index}@example.com` }));
  const windowOf = (email: string) =>
    Array.from({ length: 50 }, (_, index) => bounceEvent({ eventId: `<b-${email}-${index}@mx>`, recipientEmail: `p-${index}-${email}` }));

  function syncService(reports: ReturnType<typeof createDeliveryReportsStore>, contacts: ReturnType<typeof createContactStore>) {
    return createMailboxSyncService({
      reconcileBounce: (event) => reports.getState().reconcileBounce(event),
      reconcileReply: (event) => reports.getState().reconcileReply(event),
      rememberScanWindow: (id, window) => reports.getState().rememberScanWindow(id, window),
      markContactBouncedByEmail: (address) => contacts.getState().markContactBouncedByEmail(address),
      markContactRepliedByEmail: (address, details) => contacts.getState().markContactRepliedByEmail(address, details),
      updateMailboxSyncState: () => {},
      scanBounces: async (email) => ({ success: true, message: 'Mailbox scan completed.', scannedMessages: 50, bounceEvents: windowOf(email) }),
      scanReplies: async () => ({ success: true, message: 'Reply scan completed. INBOX is empty.', scannedMessages: 0, replyEvents: [] }),
      now: () => new Date(),
    });
  }

  it('applies each bounce once, pass after pass and after a restart, and a contact set back to active stays active', async () => {
    const reports = createDeliveryReportsStore({ chunkSize: 25 });
    await reports.persist.whenHydrated();
    const contacts = createContactStore();
    await contacts.persist.whenHydrated();
    const watched = 'p-0-s0@example.com';
    const added = contacts.getState().addContact({ email: watched, firstName: '', lastName: '', company: '', phone: '', jobTitle: '', country: '', city: '', tags: [], listIds: [] });
    if (!added.success) throw new Error(added.error);
    const contactId = added.contact.id;
    const pass = async (service: ReturnType<typeof syncService>) => {
      let suppressed = 0;
      for (const account of accounts) suppressed += (await service.syncAccount(account)).suppressedContacts;
      return suppressed;
    };

    const service = syncService(reports, contacts);
    expect(await pass(service)).toBe(1);
    expect(contacts.getState().contacts[0].status).toBe('bounced');
    // The user decides the address is fine after all.
    contacts.getState().updateContactStatus(contactId, 'active');
    const remembered = reports.getState().processedMailboxEventIds;
    expect(new Set(remembered).size).toBe(SENDERS * 50);

    expect(await pass(service)).toBe(0);
    expect(await pass(service)).toBe(0);
    expect(contacts.getState().contacts[0].status).toBe('active');
    expect(reports.getState().processedMailboxEventIds).toEqual(remembered);

    await reports.persist.flush();
    const reloaded = createDeliveryReportsStore({ chunkSize: 25 });
    await reloaded.persist.whenHydrated();
    expect(await pass(syncService(reloaded, contacts))).toBe(0);
    expect(contacts.getState().contacts[0].status).toBe('active');

    // A new event still gets in, and the oldest ids outside every window may go.
    const newer = syncService(reloaded, contacts);
    accounts.push(mailboxAccount({ id: 'account-new', email: 'new@example.com' }));
    expect(await pass(newer)).toBe(0);
    expect(reloaded.getState().processedMailboxEventIds).toHaveLength((SENDERS + 1) * 50);
    accounts.pop();
  });
});

describe('syncAccount when a scan fails', () => {
  it.each<[string, Record<string, Answer>, string]>([
    ['the bounce scan fails', { scan_saved_imap_bounces: { error: 'IMAP login failed: bad password' }, scan_saved_imap_replies: replies([bobReply]) }, 'IMAP login failed: bad password'],
    ['the reply scan fails', { scan_saved_imap_bounces: bounces([annBounce]), scan_saved_imap_replies: { error: 'Could not read recent mailbox messages: timed out' } }, 'Could not read recent mailbox messages: timed out'],
    ['both fail: the first to answer wins', { scan_saved_imap_bounces: { error: 'late bounce failure', late: true }, scan_saved_imap_replies: { error: 'early reply failure' } }, 'early reply failure'],
    ['an empty rejection', { scan_saved_imap_bounces: { error: '' }, scan_saved_imap_replies: replies([]) }, 'An unknown mailbox scan error occurred.'],
  ])('%s: nothing is applied and the error is booked', async (_name, answers, text) => {
    const { service, contactOf, recordOf, sender, reports } = await setUp();
    const calls = installScans(answers);

    await expect(service.syncAccount(mailboxAccount())).rejects.toThrow(new Error(text));

    // Both scans were started and answered before the sync gave up.
    expect(calls.map((call) => call.cmd).sort()).toEqual(['scan_saved_imap_bounces', 'scan_saved_imap_replies']);
    expect(recordOf('ann@example.com').status).toBe('sent');
    expect(recordOf('bob@example.com').status).toBe('sent');
    expect(contactOf('ann@example.com').status).toBe('active');
    expect(contactOf('bob@example.com').status).toBe('active');
    expect(reports.getState().processedMailboxEventIds).toEqual([]);
    expect(reports.getState().processedReplyEventIds).toEqual([]);
    expect(sender().lastMailboxSyncError).toBe(text);
    expect(sender().lastMailboxSyncAt).toBe('2025-03-01T00:00:00.000Z');
  });

  it('a blank sender address fails before any scan and is booked', async () => {
    const { service, sender } = await setUp(mailboxAccount({ email: '  ' }));
    const calls = installScans({});
    await expect(service.syncAccount(mailboxAccount({ email: '  ' }))).rejects.toThrow('Credential account key is required.');
    expect(calls).toEqual([]);
    expect(sender().lastMailboxSyncError).toBe('Credential account key is required.');
  });
});

describe('syncAccount preconditions', () => {
  it.each<[string, Partial<SenderAccount>, string]>([
    ['sync switched off', { imapEnabled: false }, 'Mailbox sync is not enabled and verified for this sender.'],
    ['not verified', { imapVerified: false }, 'Mailbox sync is not enabled and verified for this sender.'],
    ['blank host', { imapHost: '  ' }, 'The sender has an incomplete IMAP configuration.'],
    ['no user name', { imapUsername: undefined }, 'The sender has an incomplete IMAP configuration.'],
    ['port 0', { imapPort: 0 }, 'The sender has an incomplete IMAP configuration.'],
    ['no security', { imapSecurity: undefined }, 'The sender has an incomplete IMAP configuration.'],
  ])('%s: refused without a scan, the previous sync state kept', async (_name, fields, text) => {
    const { service, sender } = await setUp(mailboxAccount({ lastMailboxSyncError: 'previous' }));
    const before = sender();
    const calls = installScans({});
    await expect(service.syncAccount(mailboxAccount(fields))).rejects.toThrow(new Error(text));
    expect(calls).toEqual([]);
    expect(sender()).toBe(before);
  });
});
