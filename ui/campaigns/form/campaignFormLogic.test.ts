import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { CampaignInput } from '../../campaignDomain/types';
import { audienceFigures, audienceSnapshot } from './audienceSnapshot';
import {
  chooseList,
  chooseSender,
  chooseTemplate,
  draftFromCampaign,
  makePrimary,
  newCampaignDraft,
  refreshDraft,
  switchSendingMode,
  togglePoolAccount,
  type CampaignDraft,
} from './campaignDraft';
import { chooseDeliveryOption, earliestInputValue, localInputValue, scheduleFromInput } from './schedule';
import { accountsOnSendDay, activePool, poolFigures, readinessById } from './senderPool';
import { campaignInputFrom, submitProblem } from './submitCampaign';
import { account, contact, formRecords, template } from '../../testing/campaignFormRecords';
import { MISSING_SMTP_CREDENTIAL_MESSAGE } from '../../senders';

const savedZone = process.env.TZ;
beforeAll(() => {
  process.env.TZ = 'Asia/Kolkata';
});
afterAll(() => {
  process.env.TZ = savedZone;
});

const NOW = new Date('2025-06-01T06:30:00.000Z');
const records = formRecords();

// A draft that passes every check: single sender B, the ready template, list-1, no schedule.
function validDraft(fields: Partial<CampaignDraft> = {}): CampaignDraft {
  let draft = { ...newCampaignDraft('Asia/Kolkata'), name: ' Spring ' };
  draft = chooseTemplate(draft, records.templates, 'template-ready');
  draft = chooseSender(draft, records.accounts, 'account-b');
  draft = chooseList(draft, records.lists, records.contacts, 'list-1', NOW);
  return { ...draft, ...fields };
}

describe('audience snapshot', () => {
  it('keeps active contacts with a valid address, first of each address, normalised and trimmed', () => {
    expect(audienceSnapshot(records.contacts.filter((entry) => entry.listIds.includes('list-1')))).toEqual([
      { contactId: 'contact- Ann@Example.com ', email: 'ann@example.com', firstName: 'Ann', lastName: 'Lee', company: 'Acme', phone: '', jobTitle: '', country: '', city: 'Pune', tags: ['vip', 'warm'] },
      { contactId: 'contact-bob@example.com', email: 'bob@example.com', firstName: 'Ann', lastName: 'Lee', company: 'Acme', phone: '', jobTitle: '', country: '', city: '', tags: [] },
    ]);
  });

  it.each<[string, Parameters<typeof audienceFigures>[1], [number, number, number]]>([
    ['list of 6 with 2 eligible', 'list-1', [6, 2, 4]],
    ['an empty list', 'list-empty', [0, 0, 0]],
    ['no list', '', [0, 0, 0]],
  ])('figures of %s', (_name, listId, [total, eligible, suppressed]) => {
    expect(audienceFigures(records.contacts, listId)).toMatchObject({ total, eligible, suppressed });
  });

  it('four contacts, one bounced and one unsubscribed: 2 eligible, 2 suppressed', () => {
    const four = [contact('a@x.io'), contact('b@x.io', { status: 'bounced' }), contact('c@x.io', { status: 'unsubscribed' }), contact('d@x.io')];
    expect(audienceFigures(four, 'list-1')).toMatchObject({ total: 4, eligible: 2, suppressed: 2 });
  });
});

describe('sender pool', () => {
  const readiness = readinessById(records.accounts);
  it.each<[string, Partial<CampaignDraft>, string[], [number, number, number]]>([
    ['single: the primary alone, ready or not', { sendingMode: 'single', senderAccountId: 'account-c', senderPoolAccountIds: ['account-a'] }, ['account-c'], [20, 20, 0]],
    ['single without a primary', { sendingMode: 'single', senderAccountId: '' }, [], [0, 0, 0]],
    ['pool: ready members in store order', { sendingMode: 'pool', senderAccountId: 'account-d', senderPoolAccountIds: ['account-c', 'account-a'] }, ['account-a', 'account-d'], [13, 5, 8]],
    ['pool: an unknown id is ignored', { sendingMode: 'pool', senderAccountId: 'account-b', senderPoolAccountIds: ['gone'] }, ['account-b'], [100, 0, 100]],
  ])('%s', (_name, fields, ids, [dailyLimit, sentToday, remaining]) => {
    const pool = activePool({ ...newCampaignDraft('UTC'), ...fields }, records.accounts, readiness);
    expect(pool.map((entry) => entry.id)).toEqual(ids);
    expect(poolFigures(pool)).toEqual({ dailyLimit, sentToday, remaining });
  });
});

describe('editing the draft', () => {
  const accounts = records.accounts;
  const byId = (id: string) => accounts.find((entry) => entry.id === id)!;
  const primaryAndPool = (draft: CampaignDraft) => [draft.senderAccountId, draft.senderPoolAccountIds];

  it.each<[string, () => CampaignDraft, [string | null, string[]]]>([
    ['a sender that is not ready cannot be chosen', () => chooseSender(newCampaignDraft('UTC'), accounts, 'account-c'), ['', []]],
    ['switching to pool adds the primary', () => switchSendingMode(chooseSender(newCampaignDraft('UTC'), accounts, 'account-a'), 'pool'), ['account-a', ['account-a']]],
    [
      'a new primary in pool mode keeps the former one in the pool',
      () => chooseSender(switchSendingMode(chooseSender(newCampaignDraft('UTC'), accounts, 'account-a'), 'pool'), accounts, 'account-b'),
      ['account-b', ['account-a', 'account-b']],
    ],
    [
      'switching back to single keeps the pool ids',
      () => switchSendingMode(switchSendingMode(chooseSender(newCampaignDraft('UTC'), accounts, 'account-a'), 'pool'), 'single'),
      ['account-a', ['account-a']],
    ],
    ['ticking without a primary makes it the primary', () => togglePoolAccount(switchSendingMode(newCampaignDraft('UTC'), 'pool'), byId('account-b'), true), ['account-b', ['account-b']]],
    [
      'ticking adds, unticking removes a member',
      () => {
        const pool = switchSendingMode(chooseSender(newCampaignDraft('UTC'), accounts, 'account-a'), 'pool');
        return togglePoolAccount(togglePoolAccount(togglePoolAccount(pool, byId('account-b'), true), byId('account-d'), true), byId('account-b'), false);
      },
      ['account-a', ['account-a', 'account-d']],
    ],
    [
      'the primary cannot be unticked',
      () => togglePoolAccount(switchSendingMode(chooseSender(newCampaignDraft('UTC'), accounts, 'account-a'), 'pool'), byId('account-a'), false),
      ['account-a', ['account-a']],
    ],
  ])('%s', (_name, run, expected) => {
    expect(primaryAndPool(run())).toEqual(expected);
  });

  it.each<[string, Readonly<Record<string, boolean>>, boolean]>([
    ["Bob's password is missing from the secure store", { 'bob@acme.test': false }, false],
    ["Bob's password is stored", { 'bob@acme.test': true }, true],
    ["Bob's password is not known yet", {}, true],
    ["another sender's password is missing", { 'ann@acme.test': false }, true],
  ])('choosing Bob as the sender when %s', (_name, credentials, chosen) => {
    expect(chooseSender(newCampaignDraft('UTC'), accounts, 'account-b', credentials).senderAccountId).toBe(chosen ? 'account-b' : '');
    const pool = switchSendingMode(chooseSender(newCampaignDraft('UTC'), accounts, 'account-a'), 'pool');
    expect(makePrimary(togglePoolAccount(pool, byId('account-b'), true), byId('account-b'), credentials)).toEqual(
      chosen ? expect.objectContaining({ draft: expect.objectContaining({ senderAccountId: 'account-b' }) }) : { error: MISSING_SMTP_CREDENTIAL_MESSAGE },
    );
    expect(readinessById(accounts, credentials).get('account-b')).toMatchObject(chosen ? { ready: true } : { ready: false, message: MISSING_SMTP_CREDENTIAL_MESSAGE });
  });

  it('"Make primary" reorders the pool, and refuses a sender that is no longer ready', () => {
    let draft = switchSendingMode(chooseSender(newCampaignDraft('UTC'), accounts, 'account-a'), 'pool');
    draft = togglePoolAccount(togglePoolAccount(draft, byId('account-b'), true), byId('account-d'), true);
    const made = makePrimary(draft, byId('account-d'));
    expect('draft' in made && primaryAndPool(made.draft)).toEqual(['account-d', ['account-d', 'account-a', 'account-b']]);
    expect('draft' in made && made.draft.senderName).toBe('Dee Sales');
    expect(makePrimary(draft, { ...byId('account-d'), sentToday: 3 })).toEqual({ error: 'This sender has reached its daily sending limit.' });
  });

  it('choosing a template copies it; a template not marked ready cannot be chosen; the empty choice clears', () => {
    const html = template({ id: 'template-h', format: 'html', htmlContent: '<p>Hi</p>', attachments: [{ id: 'f1', name: 'a.pdf', path: '/tmp/a.pdf', size: 3, contentType: 'application/pdf' }] });
    const templates = [...records.templates, html];
    const chosen = chooseTemplate(newCampaignDraft('UTC'), templates, 'template-h');
    expect(chosen).toMatchObject({ templateId: 'template-h', templateFormat: 'html', htmlContent: '<p>Hi</p>', subject: html.subject, mergeTags: ['firstName'] });
    expect(chosen.attachments).toEqual(html.attachments);
    expect(chosen.attachments[0]).not.toBe(html.attachments[0]);
    expect(chooseTemplate(chosen, templates, 'template-draft')).toBe(chosen);
    expect(chooseTemplate(chosen, templates, '')).toMatchObject({ templateId: '', subject: '', htmlContent: '', templateFormat: 'plain-text', attachments: [] });
  });

  it('choosing a list takes a snapshot with its time; an empty list has no time; the empty choice clears', () => {
    expect(chooseList(newCampaignDraft('UTC'), records.lists, records.contacts, 'list-1', NOW)).toMatchObject({ contactListId: 'list-1', contactList: 'Leads', recipientCount: 2, audienceSnapshotCreatedAt: NOW.toISOString() });
    expect(chooseList(newCampaignDraft('UTC'), records.lists, records.contacts, 'list-empty', NOW)).toMatchObject({ contactListId: 'list-empty', recipientCount: 0, audienceSnapshotCreatedAt: null });
    expect(chooseList(validDraft(), records.lists, records.contacts, '', NOW)).toMatchObject({ contactListId: '', contactList: '', recipientCount: 0, recipientSnapshot: [], audienceSnapshotCreatedAt: null });
  });

  it('refreshDraft takes a list change and keeps an unchanged snapshot as it was', () => {
    const draft = validDraft();
    const later = new Date(NOW.getTime() + 60_000);
    expect(refreshDraft(draft, records, later)).toEqual(draft);
    const grown = refreshDraft(draft, { ...records, contacts: [...records.contacts, contact('new@example.com')] }, later);
    expect(grown).toMatchObject({ recipientCount: 3, audienceSnapshotCreatedAt: later.toISOString() });
  });
});

describe('schedule', () => {
  it.each<[string, CampaignDraft['scheduledAt'], 'draft' | 'scheduled', string | null]>([
    ['draft drops the time', '2025-06-02T00:00:00.000Z', 'draft', null],
    ['schedule keeps an existing time', '2025-06-02T00:00:00.000Z', 'scheduled', '2025-06-02T00:00:00.000Z'],
    ['schedule proposes an hour from now', null, 'scheduled', '2025-06-01T07:30:00.000Z'],
  ])('%s', (_name, scheduledAt, option, expected) => {
    const draft = chooseDeliveryOption({ ...newCampaignDraft('UTC'), scheduledAt }, option, NOW, 'Asia/Kolkata');
    expect(draft).toMatchObject({ scheduledAt: expected, scheduledTimezone: 'Asia/Kolkata' });
  });

  it.each<[string, string | null]>([
    ['2025-06-02T09:15', '2025-06-02T03:45:00.000Z'],
    ['2025-02-30T09:15', null],
    ['', null],
    ['tomorrow', null],
  ])('typed %j is stored as %j', (typed, expected) => {
    expect(scheduleFromInput(newCampaignDraft('UTC'), typed, 'Asia/Kolkata')).toMatchObject({ scheduledAt: expected, scheduledTimezone: 'Asia/Kolkata' });
  });

  it('shows local time to the minute and offers nothing before a minute from now', () => {
    expect(localInputValue('2025-06-02T03:45:30.000Z')).toBe('2025-06-02T09:15');
    expect(localInputValue('nonsense')).toBe('');
    expect(earliestInputValue(NOW)).toBe('2025-06-01T12:01');
  });
});

describe('submit checks', () => {
  const pool = (ids: string[], primary = 'account-b') => ({ sendingMode: 'pool' as const, senderAccountId: primary, senderPoolAccountIds: ids });
  it.each<[string, Partial<CampaignDraft>, Partial<typeof records>, string | null]>([
    ['a valid draft passes', {}, {}, null],
    ['blank name', { name: '   ' }, {}, 'Campaign name is required.'],
    ['no template at all', { templateId: '' }, { templates: [] }, 'Create an Email Template before creating a campaign.'],
    ['no template chosen', { templateId: '' }, {}, 'Select a valid Email Template for this campaign.'],
    ['the template was deleted', { templateId: 'template-gone' }, {}, 'Select a valid Email Template for this campaign.'],
    ['the template is a draft', { templateId: 'template-draft' }, {}, 'Only templates marked Ready can be assigned to a campaign.'],
    ['the template lost its subject', {}, { templates: [template({ subject: ' ' })] }, 'The selected template is missing required subject or plain-text content.'],
    ['the template lost its text', {}, { templates: [template({ plainTextContent: '' })] }, 'The selected template is missing required subject or plain-text content.'],
    ['an HTML template without HTML', { templateId: 'template-html' }, {}, 'The selected HTML template has no HTML content.'],
    ['no sender at all', { senderAccountId: '' }, { accounts: [] }, 'Create a Sender Account before creating a campaign.'],
    ['no sender chosen', { senderAccountId: '' }, {}, 'Select a valid Sender Account for this campaign.'],
    ['the sender reached its limit', { senderAccountId: 'account-c' }, {}, 'This sender has reached its daily sending limit.'],
    ['a pool whose second sender is not ready', pool(['account-b', 'account-c']), {}, 'Select at least two ready Sender Accounts for sender-pool mode.'],
    ['a pool of two ready senders', pool(['account-b', 'account-a']), {}, null],
    ['no list at all', { contactListId: '' }, { lists: [] }, 'Create a Contact List before creating a campaign.'],
    ['the list was deleted', { contactListId: 'list-gone' }, {}, 'Select a valid Contact List for this campaign.'],
    ['a list without active contacts', { contactListId: 'list-empty' }, {}, 'The selected list has no active contacts available for outreach.'],
    [
      'single sender with fewer sends left than recipients',
      { senderAccountId: 'account-a' },
      { contacts: [...records.contacts, ...[1, 2, 3, 4].map((n) => contact(`more${n}@example.com`))] },
      'This campaign has 6 eligible recipients, but the selected sender has only 5 sends remaining today.',
    ],
    [
      'a pool with fewer sends left than recipients, grouped by the locale',
      pool(['account-a', 'account-d'], 'account-a'),
      { contacts: Array.from({ length: 1200 }, (_, n) => contact(`r${n}@example.com`)), accounts: [account({ dailyLimit: 10, sentToday: 5 }), account({ id: 'account-d', dailyLimit: 3 })] },
      `This campaign has ${(1200).toLocaleString()} eligible recipients, but the selected sender pool has only 8 sends remaining today.`,
    ],
    ['a schedule in the past', { scheduledAt: new Date(NOW.getTime() - 60_000).toISOString() }, {}, 'Scheduled delivery must be in the future.'],
    ['a schedule exactly now', { scheduledAt: NOW.toISOString() }, {}, 'Scheduled delivery must be in the future.'],
    ['a schedule that is not a time', { scheduledAt: 'soon' }, {}, 'Choose a valid scheduled date and time.'],
    ['a future schedule', { scheduledAt: '2025-06-02T00:00:00.000Z' }, {}, null],
    ["the sender's password is missing from the secure store", {}, { credentials: { 'bob@acme.test': false } }, MISSING_SMTP_CREDENTIAL_MESSAGE],
    ["the sender's password was stored again", {}, { credentials: { 'bob@acme.test': true } }, null],
    ['a pool whose second sender lost its password', pool(['account-b', 'account-a']), { credentials: { 'ann@acme.test': false } }, 'Select at least two ready Sender Accounts for sender-pool mode.'],
  ])('%s', (_name, fields, recordFields, expected) => {
    expect(submitProblem(validDraft(fields), { ...records, ...recordFields }, NOW)).toBe(expected);
  });

  it('"Schedule for later" with the time cleared is refused, not saved as a draft', () => {
    expect(submitProblem(validDraft({ scheduledAt: null }), records, NOW, 'scheduled')).toBe('Choose a valid scheduled date and time.');
    expect(submitProblem(validDraft({ scheduledAt: null }), records, NOW, 'draft')).toBeNull();
  });
});

describe('a campaign scheduled for a later day is judged by that day', () => {
  // NOW is 12:00 on 1 June in Kolkata.
  const laterToday = '2025-06-01T12:00:00.000Z'; // 17:30 on 1 June
  const tomorrow = '2025-06-02T00:00:00.000Z'; // 05:30 on 2 June
  const sixRecipients = { contacts: [...records.contacts, ...[1, 2, 3, 4].map((n) => contact(`more${n}@example.com`))] };
  const twelveRecipients = { contacts: [...records.contacts, ...Array.from({ length: 10 }, (_, n) => contact(`many${n}@example.com`))] };
  const pool = { sendingMode: 'pool' as const, senderAccountId: 'account-c', senderPoolAccountIds: ['account-c', 'account-d'] };
  it.each<[string, Partial<CampaignDraft>, 'draft' | 'scheduled', Partial<typeof records>, string | null]>([
    ['6 recipients, 5 of 10 left today, scheduled tomorrow', { senderAccountId: 'account-a', scheduledAt: tomorrow }, 'scheduled', sixRecipients, null],
    [
      '6 recipients, 5 of 10 left today, scheduled later today',
      { senderAccountId: 'account-a', scheduledAt: laterToday },
      'scheduled',
      sixRecipients,
      'This campaign has 6 eligible recipients, but the selected sender has only 5 sends remaining today.',
    ],
    [
      '12 recipients, a limit of 10, scheduled tomorrow',
      { senderAccountId: 'account-a', scheduledAt: tomorrow },
      'scheduled',
      twelveRecipients,
      'This campaign has 12 eligible recipients, but the selected sender has only 10 sends on the scheduled day.',
    ],
    ["a sender at today's limit, scheduled tomorrow", { senderAccountId: 'account-c', scheduledAt: tomorrow }, 'scheduled', {}, null],
    ["a sender at today's limit, scheduled later today", { senderAccountId: 'account-c', scheduledAt: laterToday }, 'scheduled', {}, 'This sender has reached its daily sending limit.'],
    ["a sender at today's limit, saved as a draft", { senderAccountId: 'account-c', scheduledAt: tomorrow }, 'draft', {}, 'This sender has reached its daily sending limit.'],
    ["a pool led by a sender at today's limit, scheduled tomorrow", { ...pool, scheduledAt: tomorrow }, 'scheduled', {}, null],
    ["a pool led by a sender at today's limit, scheduled later today", { ...pool, scheduledAt: laterToday }, 'scheduled', {}, 'This sender has reached its daily sending limit.'],
  ])('%s', (_name, fields, delivery, recordFields, expected) => {
    const all = { ...records, ...recordFields };
    expect(submitProblem(validDraft(fields), all, NOW, delivery)).toBe(expected);
  });

  it("offers a sender at today's limit for a later day only", () => {
    const onDay = (scheduledAt: string | null) => readinessById(accountsOnSendDay(records.accounts, scheduledAt, NOW));
    expect(onDay(tomorrow).get('account-c')?.ready).toBe(true);
    expect(onDay(laterToday).get('account-c')?.ready).toBe(false);
    expect(onDay(null).get('account-c')?.ready).toBe(false);
    // The store's records are not touched.
    expect(records.accounts.find((entry) => entry.id === 'account-c')?.sentToday).toBe(20);
  });
});

describe('the submitted campaign', () => {
  it('takes the template, sender and a fresh snapshot from the stores; the pool starts with the primary', () => {
    const draft = validDraft({ ...{ sendingMode: 'pool', senderPoolAccountIds: ['account-d', 'account-b', 'account-a'] }, subject: 'stale', senderName: 'stale', scheduledAt: '2025-06-02T00:00:00.000Z', scheduledTimezone: '' });
    const grown = { ...records, contacts: [...records.contacts, contact('new@example.com')] };
    const input = campaignInputFrom(draft, grown, NOW, 'scheduled', 'Asia/Kolkata');
    expect(input).toMatchObject({
      name: 'Spring',
      templateId: 'template-ready',
      subject: 'Welcome to the spring programme',
      senderAccountId: 'account-b',
      senderName: 'Bob Sales',
      senderEmail: 'bob@acme.test',
      senderPoolAccountIds: ['account-b', 'account-d', 'account-a'],
      contactListId: 'list-1',
      contactList: 'Leads',
      recipientCount: 3,
      audienceSnapshotCreatedAt: NOW.toISOString(),
      scheduledAt: '2025-06-02T00:00:00.000Z',
      scheduledTimezone: 'Asia/Kolkata',
    });
    expect(input.recipientSnapshot.map((entry) => entry.email)).toEqual(['ann@example.com', 'bob@example.com', 'new@example.com']);
    expect(Object.keys(input)).toEqual(Object.keys(newCampaignDraft('UTC')));
  });

  it('single mode submits the primary alone and a draft submits no schedule', () => {
    const input = campaignInputFrom(validDraft({ senderPoolAccountIds: ['account-a', 'account-b'], scheduledAt: '2025-06-02T00:00:00.000Z' }), records, NOW, 'draft');
    expect(input).toMatchObject({ sendingMode: 'single', senderPoolAccountIds: ['account-b'], scheduledAt: null });
  });
});

describe('opening a campaign to edit', () => {
  const stored = (fields: Partial<CampaignInput> = {}): CampaignInput => ({
    ...validDraft(),
    recipientSnapshot: [{ contactId: 'x', email: 'old@example.com', firstName: '', lastName: '', company: '', phone: '', jobTitle: '', country: '', city: '', tags: [] }],
    recipientCount: 1,
    audienceSnapshotCreatedAt: '2025-05-01T00:00:00.000Z',
    ...fields,
  });

  it('finds records by id, else by name or address, and refreshes the snapshot from the list', () => {
    const draft = draftFromCampaign(stored({ templateId: 'gone', templateName: ' WELCOME ', senderAccountId: null, senderEmail: 'BOB@acme.test ', contactListId: 'gone', contactList: 'leads' }), records, NOW, 'UTC');
    expect(draft).toMatchObject({ templateId: 'template-ready', senderAccountId: 'account-b', contactListId: 'list-1', recipientCount: 2, audienceSnapshotCreatedAt: NOW.toISOString() });
  });

  it('a deleted list keeps the stored snapshot in view, and saving is refused until another list is chosen', () => {
    const draft = draftFromCampaign(stored({ contactListId: 'gone', contactList: 'Gone list' }), records, NOW, 'UTC');
    expect(draft).toMatchObject({ contactListId: '', contactList: 'Gone list', recipientCount: 1, audienceSnapshotCreatedAt: '2025-05-01T00:00:00.000Z' });
    expect(submitProblem(draft, records, NOW)).toBe('Select a valid Contact List for this campaign.');
  });

  it.each<[string, Partial<typeof records>, string]>([
    ['another template is left', { templates: [template({ id: 'other', name: 'Other' })] }, 'Select a valid Email Template for this campaign.'],
    ['no template is left', { templates: [] }, 'Create an Email Template before creating a campaign.'],
  ])('a deleted template: %s', (_name, recordFields, message) => {
    const left = { ...records, ...recordFields };
    expect(submitProblem(draftFromCampaign(stored(), left, NOW, 'UTC'), left, NOW)).toBe(message);
  });

  it('fills the defaults a campaign lacks: pool of the sender, round robin, failover, the system time zone', () => {
    const draft = draftFromCampaign(
      stored({ senderPoolAccountIds: [], senderRotationStrategy: undefined as never, senderFailoverEnabled: undefined as never, scheduledTimezone: ' ' }),
      records,
      NOW,
      'Asia/Kolkata',
    );
    expect(draft).toMatchObject({ senderPoolAccountIds: ['account-b'], senderRotationStrategy: 'round-robin', senderFailoverEnabled: true, scheduledTimezone: 'Asia/Kolkata' });
  });
});
