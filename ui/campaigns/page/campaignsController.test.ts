import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { deferred, freshStorage } from '../../testing/storage';
import { summarizeDeliveries } from '../../delivery/deliverySummary';
import type { DeliveryRecord } from '../../delivery/deliveryTypes';
import { record as deliveryRecord } from '../../testing/deliveryFixtures';
import { cardFigures, sentFigure } from '../cards/cardFigures';
import { CHECK_MESSAGES } from './campaignCheck';
import { CampaignsController, RUN_MESSAGES } from './campaignsController';
import { createDeliveryReportsStore } from '../../delivery/deliveryReportsStore';
import { activeContact, failedRecord, pageCampaign, pageHarness, pageSender, readyTemplate, type PageHarness } from '../../testing/campaignsPageHarness';

const THREE = ['r1@example.com', 'r2@example.com', 'r3@example.com'];

beforeEach(() => freshStorage());
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

// Every status the campaign passes through, in order.
function statusTrail(h: PageHarness, id: string): string[] {
  const trail: string[] = [];
  h.campaigns.subscribe((state) => {
    const status = state.campaigns.find((each) => each.id === id)?.status;
    if (status && trail[trail.length - 1] !== status) trail.push(status);
  });
  return trail;
}

function storeReport(h: PageHarness, campaignId: string, records: DeliveryRecord[]) {
  h.reports.getState().saveReport(campaignId, records, summarizeDeliveries(records));
}

function sentRecord(campaignId: string, email: string): DeliveryRecord {
  return deliveryRecord(campaignId, email, { contactId: `contact-${email}`, status: 'sent', attempts: 1, sentAt: '2025-03-01T10:00:00.000Z', renderedSubject: 'Hi', renderedPlainText: 'Hi' });
}

function queuedRecord(campaignId: string, email: string, fields: Partial<Record<keyof DeliveryRecord, unknown>> = {}): DeliveryRecord {
  return deliveryRecord(campaignId, email, { contactId: `contact-${email}`, status: 'queued', attempts: 0, renderedSubject: 'Hi', renderedPlainText: 'Hi', ...fields });
}

describe('a run from start request to result', () => {
  it('preflights the sender, sends every recipient, keeps stores in step and completes', async () => {
    const h = await pageHarness();
    const id = h.controller.create(pageCampaign(THREE));
    const trail = statusTrail(h, id);
    await h.controller.requestStart(id);

    expect(h.sending.verified).toEqual(['a']);
    expect(h.sending.acceptedTo()).toEqual(THREE);
    expect(trail).toEqual(['active', 'completed']);
    expect(h.report(id).summary).toMatchObject({ total: 3, sent: 3, remaining: 0 });
    expect(h.runner.getState().jobs[id]).toMatchObject({ status: 'completed', message: RUN_MESSAGES.completed, sentRecipients: 3, progress: 100 });
    expect(h.account('a')).toMatchObject({ sentToday: 3, acceptedDeliveries: 3, lastPreflightSuccessful: true, healthStatus: 'healthy' });
    expect(h.controller.isRunning(id)).toBe(false);
    expect(h.controller.state.getState().runningIds).toEqual([]);
    expect(h.notice()).toBeNull();
  });

  it('sends only to recipients whose contact is still active', async () => {
    const h = await pageHarness({
      contacts: [
        activeContact('r1@example.com'),
        activeContact('r2@example.com', { status: 'bounced' }),
        // Found by address when the id differs.
        activeContact('r3@example.com', { id: 'other-id', status: 'unsubscribed' }),
      ],
    });
    const id = h.controller.create(pageCampaign([...THREE, 'r4@example.com']));
    await h.controller.requestStart(id);
    // r4 is no longer in the contact store: it stays in the frozen audience.
    expect(h.sending.acceptedTo()).toEqual(['r1@example.com', 'r4@example.com']);
    expect(h.campaign(id)?.status).toBe('completed');
  });

  it('a resumed run skips stored records whose contact has since bounced, replied or unsubscribed', async () => {
    const h = await pageHarness({
      contacts: [activeContact('r2@example.com'), activeContact('r3@example.com', { status: 'blocked', suppressionReason: 'replied' })],
    });
    const id = h.controller.create(pageCampaign(THREE));
    storeReport(h, id, [sentRecord(id, 'r1@example.com'), queuedRecord(id, 'r2@example.com'), queuedRecord(id, 'r3@example.com')]);
    h.campaigns.getState().updateCampaignStatus(id, 'paused');
    await h.controller.requestStart(id);

    expect(h.sending.acceptedTo()).toEqual(['r2@example.com']);
    const statuses = Object.fromEntries(h.report(id).records.map((each) => [each.recipientEmail, each.status]));
    expect(statuses).toEqual({ 'r1@example.com': 'sent', 'r2@example.com': 'sent', 'r3@example.com': 'skipped' });
    expect(h.report(id).records[2].lastError?.message).toBe('Skipped because the contact is now blocked.');
  });

  it('resumes a partly sent campaign within the sends left today and sends only the rest', async () => {
    const audience = Array.from({ length: 100 }, (_, index) => `p${index}@example.com`);
    // 60 sends left: enough for the 60 unsent recipients, not for the whole audience.
    const h = await pageHarness({ senders: [pageSender('a', { dailyLimit: 100, sentToday: 40 })] });
    h.runner.getState().updateSettings({ ...h.runner.getState().settings, concurrentSends: 10 });
    const id = h.controller.create(pageCampaign(audience));
    storeReport(h, id, audience.map((email, index) => (index < 40 ? sentRecord(id, email) : queuedRecord(id, email))));
    h.campaigns.getState().updateCampaignStatus(id, 'paused');
    const detach = h.controller.attach();
    const trail = statusTrail(h, id);
    await h.controller.requestStart(id);
    detach();

    expect(h.sending.calls).toHaveLength(60);
    expect(h.sending.acceptedTo()).toEqual(audience.slice(40));
    expect(trail).toEqual(['active', 'completed']);
    expect(h.account('a')?.sentToday).toBe(100);
  });

  it('a running campaign does not pause itself when its own sends use up the sends left today', async () => {
    const h = await pageHarness({ senders: [pageSender('a', { dailyLimit: 3 })] });
    const id = h.controller.create(pageCampaign(THREE));
    const detach = h.controller.attach();
    const trail = statusTrail(h, id);
    await h.controller.requestStart(id);
    detach();
    expect(h.sending.acceptedTo()).toEqual(THREE);
    expect(trail).toEqual(['active', 'completed']);
  });

  it('an active campaign that fails its check while running is paused and its run stops', async () => {
    const h = await pageHarness();
    const id = h.controller.create(pageCampaign(THREE));
    const detach = h.controller.attach();
    h.sending.hold();
    const finished = h.controller.requestStart(id);
    await vi.waitFor(() => expect(h.sending.waiting).toBe(1));
    h.templates.setState({ templates: [readyTemplate({ status: 'draft' })] });
    expect(h.campaign(id)?.status).toBe('paused');
    h.sending.release();
    await finished;
    detach();
    expect(h.sending.calls).toHaveLength(1);
    expect(h.campaign(id)?.status).toBe('paused');
    expect(h.runner.getState().jobs[id]).toMatchObject({ status: 'paused', pauseReason: 'user' });
    expect(h.notice()).toBeNull();
  });

  it('a stored report with only untouched queued records is discarded and the run prepares afresh', async () => {
    const h = await pageHarness();
    const id = h.controller.create(pageCampaign(['r1@example.com']));
    storeReport(h, id, [queuedRecord(id, 'old@example.com')]);
    await h.controller.requestStart(id);
    expect(h.sending.acceptedTo()).toEqual(['r1@example.com']);
    expect(h.report(id).records.map((each) => each.recipientEmail)).toEqual(['r1@example.com']);
  });

  it('a start waits for the stored reports to load, and resumes instead of sending again', async () => {
    const first = await pageHarness();
    const id = first.controller.create(pageCampaign(THREE));
    storeReport(first, id, [sentRecord(id, 'r1@example.com'), queuedRecord(id, 'r2@example.com'), queuedRecord(id, 'r3@example.com')]);
    await first.reports.persist.flush();

    // The application starts again: the reports are still being read when the start comes.
    const reports = createDeliveryReportsStore();
    expect(reports.persist.hasHydrated()).toBe(false);
    const controller = new CampaignsController({ ...first.services, reports });
    await controller.requestStart(id);
    expect(first.sending.acceptedTo()).toEqual(['r2@example.com', 'r3@example.com']);
    expect(reports.getState().reports[id].summary.sent).toBe(3);
  });

  it('ignores a second start request while the first is under way', async () => {
    const h = await pageHarness();
    const id = h.controller.create(pageCampaign(THREE));
    await Promise.all([h.controller.requestStart(id), h.controller.requestStart(id), h.controller.requestStart(id)]);
    expect(h.sending.verified).toEqual(['a']);
    expect(h.sending.calls).toHaveLength(3);
    expect(h.runner.getState().jobs[id].runCount).toBe(1);
  });
});

describe('a resume and the failed records', () => {
  it('sends again what "Retry failed" would, and an authentication failure (its sender check verifies every sender first); never a permanent refusal nor an unconfirmed hand-over', async () => {
    const h = await pageHarness();
    const [sent, gone, maybe, later, auth, waiting] = ['sent', 'gone', 'maybe', 'later', 'auth', 'waiting'].map((name) => `${name}@example.com`);
    const id = h.controller.create(pageCampaign([sent, gone, maybe, later, auth, waiting]));
    const failedWith = (email: string, type: string, message: string) =>
      queuedRecord(id, email, { status: 'failed', attempts: 1, maxAttempts: 3, lastError: { type, message, occurredAt: '2025-03-01T10:00:00.000Z' } });
    storeReport(h, id, [
      sentRecord(id, sent),
      failedWith(gone, 'recipient', '550 5.1.1 <gone@example.com>: Recipient address rejected: User unknown in local recipient table'),
      failedWith(maybe, 'unconfirmed', 'No reply after the end of the message. The message may have been delivered.'),
      failedWith(later, 'network', 'Timed out'),
      failedWith(auth, 'authentication', '535 Authentication failed'),
      queuedRecord(id, waiting),
    ]);
    h.campaigns.getState().updateCampaignStatus(id, 'paused');

    await h.controller.requestStart(id);
    expect(h.sending.calls.map((call) => call.to)).toEqual([later, auth, waiting]);
    expect(h.report(id).records.map((record) => record.status)).toEqual(['sent', 'failed', 'failed', 'sent', 'sent', 'sent']);
    expect(h.campaign(id)?.status).toBe('completed');
  });
});

describe('sender preflight', () => {
  async function poolHarness() {
    const h = await pageHarness({ senders: [pageSender('a'), pageSender('b'), pageSender('c')] });
    const id = h.controller.create(pageCampaign(['r1@example.com', 'r2@example.com', 'r3@example.com', 'r4@example.com'], { sendingMode: 'pool', senderPoolAccountIds: ['b', 'c', 'b'] }));
    return { h, id };
  }

  it('with one of three senders failing verification asks first, then runs with the two', async () => {
    const { h, id } = await poolHarness();
    h.sending.verifyFailures.set('c', 'Authentication failed.');
    await h.controller.requestStart(id);
    const notice = h.notice();
    expect(notice).toMatchObject({ kind: 'preflight', campaignId: id });
    if (notice?.kind !== 'preflight') throw new Error('no preflight dialog');
    expect(notice.healthyAccounts.map((entry) => entry.account.id)).toEqual(['a', 'b']);
    expect(notice.unhealthyAccounts).toMatchObject([{ ready: false, message: 'Authentication failed.' }]);
    expect(h.account('c')).toMatchObject({ lastPreflightSuccessful: false, lastPreflightMessage: 'Authentication failed.' });
    expect(h.sending.calls).toHaveLength(0);
    // The request is still under way: another start does nothing.
    await h.controller.requestStart(id);
    expect(h.sending.verified).toHaveLength(3);

    await h.controller.continueWithHealthyAccounts();
    expect(h.notice()).toBeNull();
    expect(new Set(h.sending.calls.map((call) => call.sender))).toEqual(new Set(['a', 'b']));
    expect(h.campaign(id)?.status).toBe('completed');
  });

  it('deleting the campaign closes its preflight dialog', async () => {
    const { h, id } = await poolHarness();
    h.sending.verifyFailures.set('c', 'Authentication failed.');
    await h.controller.requestStart(id);
    expect(h.notice()).toMatchObject({ kind: 'preflight', campaignId: id });
    await h.controller.remove(id);
    expect(h.notice()).toBeNull();
    expect(h.sending.calls).toHaveLength(0);
  });

  it('cancel leaves the campaign alone and lets a later request start over', async () => {
    const { h, id } = await poolHarness();
    h.sending.verifyFailures.set('c', 'Timed out.');
    await h.controller.requestStart(id);
    h.controller.dismissNotice();
    expect(h.campaign(id)?.status).toBe('draft');
    h.sending.verifyFailures.clear();
    await h.controller.requestStart(id);
    expect(h.campaign(id)?.status).toBe('completed');
  });

  it('a preflight dialog replaced by another campaign\'s dialog does not block a later start', async () => {
    const { h, id } = await poolHarness();
    const other = h.controller.create(pageCampaign(['s1@example.com'], { name: 'Other', templateId: 'template-gone', templateName: 'Gone' }));
    h.sending.verifyFailures.set('c', 'Timed out.');
    await h.controller.requestStart(id);
    expect(h.notice()).toMatchObject({ kind: 'preflight', campaignId: id });
    await h.controller.requestStart(other);
    expect(h.notice()).toMatchObject({ kind: 'cannot-start', campaignId: other });
    h.controller.dismissNotice();

    h.sending.verifyFailures.clear();
    await h.controller.requestStart(id);
    expect(h.campaign(id)?.status).toBe('completed');
  });

  it.each([
    {
      name: 'no ready sender lists every address with its message',
      prepare: (h: PageHarness) => {
        h.sending.notReady.add('a');
        h.sending.verifyFailures.set('b', 'Login refused.');
        h.sending.verifyFailures.set('c', 'Timed out.');
      },
      message: 'a@senders.test: Sender a is not ready. b@senders.test: Login refused. c@senders.test: Timed out.',
    },
    {
      name: 'a deleted sender cannot start',
      prepare: (h: PageHarness) => h.senders.setState({ accounts: [pageSender('b'), pageSender('c')] }),
      message: RUN_MESSAGES.senderNotFound,
    },
  ])('$name', async ({ prepare, message }) => {
    const { h, id } = await poolHarness();
    prepare(h);
    await h.controller.requestStart(id);
    expect(h.notice()).toEqual({ kind: 'cannot-start', campaignId: id, campaignName: 'Launch', message });
    expect(h.sending.calls).toHaveLength(0);
    expect(h.campaign(id)?.status).toBe('draft');
  });

  it('a campaign that fails its check after the preflight shows the check message', async () => {
    const h = await pageHarness({ templates: [] });
    const id = h.controller.create(pageCampaign(THREE));
    await h.controller.requestStart(id);
    expect(h.notice()).toMatchObject({ kind: 'cannot-start', message: CHECK_MESSAGES.templateDeleted });
    expect(h.runner.getState().jobs[id]).toBeUndefined();
  });
});

describe('the final confirmation of a user\'s start', () => {
  async function confirmingHarness(senders = [pageSender('a')], fields = {}) {
    const h = await pageHarness({ senders, confirmBeforeStart: true });
    const id = h.controller.create(pageCampaign(THREE, fields));
    return { h, id };
  }

  it('asks before "Send now" sends, naming the campaign, the recipients and the sender; sends on "Start sending"', async () => {
    const { h, id } = await confirmingHarness();
    await h.controller.requestStart(id);
    expect(h.notice()).toMatchObject({ kind: 'confirm-start', campaignId: id, campaignName: 'Launch', recipients: 3, audience: 3 });
    const notice = h.notice();
    if (notice?.kind !== 'confirm-start') throw new Error('no confirmation');
    expect(notice.senders.map((sender) => sender.id)).toEqual(['a']);
    expect(h.sending.calls).toHaveLength(0);
    expect(h.campaign(id)?.status).toBe('draft');
    // The request is under way until the answer: another click does not start a second one.
    await h.controller.requestStart(id);
    expect(h.sending.verified).toEqual(['a']);

    await h.controller.confirmStart();
    expect(h.notice()).toBeNull();
    expect(h.sending.acceptedTo()).toEqual(THREE);
    expect(h.campaign(id)?.status).toBe('completed');
  });

  it('cancel sends nothing and a later start asks again', async () => {
    const { h, id } = await confirmingHarness();
    await h.controller.requestStart(id);
    h.controller.dismissNotice();
    expect(h.sending.calls).toHaveLength(0);
    expect(h.campaign(id)?.status).toBe('draft');
    await h.controller.requestStart(id);
    expect(h.notice()).toMatchObject({ kind: 'confirm-start', campaignId: id });
  });

  it('a resume counts only the recipients not sent yet', async () => {
    const { h, id } = await confirmingHarness();
    storeReport(h, id, [sentRecord(id, THREE[0]), queuedRecord(id, THREE[1]), queuedRecord(id, THREE[2])]);
    h.campaigns.getState().updateCampaignStatus(id, 'paused');
    await h.controller.requestStart(id);
    expect(h.notice()).toMatchObject({ kind: 'confirm-start', recipients: 2, audience: 3 });
    await h.controller.confirmStart();
    expect(h.sending.acceptedTo()).toEqual(THREE.slice(1));
  });

  it('a resume counts the recipients it will send: not a permanent refusal, an unconfirmed hand-over, a recipient out of attempts nor one no longer active', async () => {
    const [sent, gone, maybe, spent, later, waiting, left] = ['sent', 'gone', 'maybe', 'spent', 'later', 'waiting', 'left'].map((name) => `${name}@example.com`);
    const h = await pageHarness({ confirmBeforeStart: true, contacts: [activeContact(left, { status: 'unsubscribed' })] });
    const id = h.controller.create(pageCampaign([sent, gone, maybe, spent, later, waiting, left]));
    const failedWith = (email: string, type: string, message: string, attempts = 1) =>
      queuedRecord(id, email, { status: 'failed', attempts, maxAttempts: 3, lastError: { type, message, occurredAt: '2025-03-01T10:00:00.000Z' } });
    storeReport(h, id, [
      sentRecord(id, sent),
      failedWith(gone, 'recipient', '550 5.1.1 User unknown'),
      failedWith(maybe, 'unconfirmed', 'The message may have been delivered.'),
      failedWith(spent, 'network', 'Timed out', 3),
      failedWith(later, 'network', 'Timed out'),
      queuedRecord(id, waiting),
      queuedRecord(id, left),
    ]);
    h.campaigns.getState().updateCampaignStatus(id, 'paused');
    await h.controller.requestStart(id);
    expect(h.notice()).toMatchObject({ kind: 'confirm-start', recipients: 2, audience: 7 });
    await h.controller.confirmStart();
    expect(h.sending.calls.map((call) => call.to)).toEqual([later, waiting]);
  });

  it('after the preflight dialog, "Send with healthy accounts" leads to the confirmation with the ready senders', async () => {
    const { h, id } = await confirmingHarness([pageSender('a'), pageSender('b')], { sendingMode: 'pool', senderPoolAccountIds: ['b'] });
    h.sending.verifyFailures.set('b', 'Timed out.');
    await h.controller.requestStart(id);
    expect(h.notice()).toMatchObject({ kind: 'preflight' });
    await h.controller.continueWithHealthyAccounts();
    const notice = h.notice();
    if (notice?.kind !== 'confirm-start') throw new Error('no confirmation');
    expect(notice.senders.map((sender) => sender.id)).toEqual(['a']);
    expect(h.sending.calls).toHaveLength(0);
    await h.controller.confirmStart();
    expect(new Set(h.sending.calls.map((call) => call.sender))).toEqual(new Set(['a']));
  });

  it('a campaign paused or deleted while the confirmation is open does not start on "Start sending"', async () => {
    const { h, id } = await confirmingHarness();
    await h.controller.requestStart(id);
    h.controller.pause(id);
    expect(h.notice()).toBeNull();
    await h.controller.confirmStart();
    expect(h.sending.calls).toHaveLength(0);

    const other = h.controller.create(pageCampaign(THREE, { name: 'Other' }));
    await h.controller.requestStart(other);
    expect(h.notice()).toMatchObject({ kind: 'confirm-start', campaignId: other });
    await h.controller.remove(other);
    expect(h.notice()).toBeNull();
    expect(h.sending.calls).toHaveLength(0);
  });

  it('a campaign that fails its check is explained instead of confirmed', async () => {
    const h = await pageHarness({ templates: [readyTemplate({ status: 'draft' })], confirmBeforeStart: true });
    const id = h.controller.create(pageCampaign(THREE));
    await h.controller.requestStart(id);
    expect(h.notice()).toMatchObject({ kind: 'cannot-start', campaignId: id });
  });

  it('the scheduler\'s start of a due campaign needs no confirmation', async () => {
    const { h, id } = await confirmingHarness(undefined, { scheduledAt: '2000-01-01T00:00:00.000Z' });
    expect(h.campaign(id)?.status).toBe('scheduled');
    await h.controller.requestStart(id, 'scheduler');
    expect(h.sending.acceptedTo()).toEqual(THREE);
  });
});

describe('the result of a run', () => {
  it('"partially-sent" completes the job with issues and alerts the counts', async () => {
    const h = await pageHarness();
    h.sending.fail('a', 'recipient', '550 5.1.1 No such user', 'r2@example.com');
    const id = h.controller.create(pageCampaign(THREE));
    await h.controller.requestStart(id);
    expect(h.campaign(id)?.status).toBe('completed');
    expect(h.runner.getState().jobs[id]).toMatchObject({ status: 'completed', message: RUN_MESSAGES.partial });
    expect(h.alerts).toEqual(['Campaign delivery finished with some issues.\n\nSent: 2\nFailed: 1\nSkipped: 0']);
    expect(h.account('a')).toMatchObject({ failedDeliveryAttempts: 1, lastFailureReason: '550 5.1.1 No such user' });
  });

  it('the alert after a resumed run counts the whole campaign, as its card does', async () => {
    const h = await pageHarness();
    const [one, two, gone, waiting, busy] = ['one', 'two', 'gone', 'waiting', 'busy'].map((name) => `${name}@example.com`);
    h.sending.fail('a', 'network', '451 4.3.0 Try again later', busy);
    const id = h.controller.create(pageCampaign([one, two, gone, waiting, busy]));
    const refused = { type: 'recipient', message: '550 5.1.1 User unknown', occurredAt: '2025-03-01T10:00:00.000Z' };
    storeReport(h, id, [
      sentRecord(id, one),
      sentRecord(id, two),
      queuedRecord(id, gone, { status: 'failed', attempts: 1, maxAttempts: 3, lastError: refused }),
      queuedRecord(id, waiting),
      queuedRecord(id, busy),
    ]);
    h.campaigns.getState().updateCampaignStatus(id, 'paused');
    await h.controller.requestStart(id);
    expect(h.sending.calls.map((call) => call.to)).toEqual([waiting, busy]);
    expect(h.alerts).toEqual(['Campaign delivery finished with some issues.\n\nSent: 3\nFailed: 2\nSkipped: 0']);
    expect(sentFigure(h.report(id).summary)).toBe(3);
  });

  it('the alert counts the sends that may have been delivered apart from the failed ones, as the card does', async () => {
    const h = await pageHarness();
    const [kept, refused, dropped, other] = ['kept', 'refused', 'dropped', 'other'].map((name) => `${name}@example.com`);
    h.sending.fail('a', 'recipient', '550 5.1.1 No such user', refused);
    h.sending.fail('a', 'unconfirmed', 'The connection closed before the server answered the end of the message. The message may have been delivered.', dropped);
    const id = h.controller.create(pageCampaign([kept, refused, dropped, other]));
    await h.controller.requestStart(id);
    expect(h.sending.calls.map((call) => call.to)).toEqual([kept, refused, dropped, other]);
    expect(h.alerts).toEqual(['Campaign delivery finished with some issues.\n\nSent: 2\nFailed: 1\nMay have been delivered: 1\nSkipped: 0']);
    const head = h.reports.getState().summaries[id];
    expect(cardFigures(head.summary, head.unconfirmed)).toMatchObject({ sent: 2, failed: 1, unconfirmed: 1 });
  });

  it('"failed" fails the job, pauses the campaign and explains', async () => {
    const h = await pageHarness();
    h.sending.fail('a', 'provider', '554 Transaction failed');
    const id = h.controller.create(pageCampaign(THREE));
    await h.controller.requestStart(id);
    expect(h.campaign(id)?.status).toBe('paused');
    expect(h.runner.getState().jobs[id]).toMatchObject({ status: 'failed', message: RUN_MESSAGES.failedJob });
    expect(h.notice()).toMatchObject({ kind: 'cannot-start', message: RUN_MESSAGES.failedDialog });
    expect(h.report(id).summary.failed).toBe(3);
  });

  it('a pause for a reason other than the user shows the pause message', async () => {
    const h = await pageHarness();
    h.sending.fail('a', 'authentication', '535 Authentication failed');
    const id = h.controller.create(pageCampaign(THREE));
    await h.controller.requestStart(id);
    expect(h.campaign(id)?.status).toBe('paused');
    expect(h.runner.getState().jobs[id]).toMatchObject({ status: 'paused', pauseReason: 'authentication' });
    expect(h.notice()).toMatchObject({ kind: 'cannot-start', message: 'Velmora paused the campaign because every available sender failed authentication.' });
  });

  it('a rejected run saves what the orchestrator holds, pauses and fails the job', async () => {
    const h = await pageHarness();
    const id = h.controller.create(pageCampaign(THREE));
    vi.spyOn(h.orchestrator, 'executeCampaign').mockRejectedValue(new Error('Renderer exploded.'));
    await h.controller.requestStart(id);
    expect(h.campaign(id)?.status).toBe('paused');
    expect(h.runner.getState().jobs[id]).toMatchObject({ status: 'failed', message: 'Renderer exploded.' });
    expect(h.notice()).toMatchObject({ message: 'Velmora could not send this campaign. Renderer exploded.' });
    expect(h.report(id)).toBeUndefined();
    expect(h.controller.isRunning(id)).toBe(false);
  });

  it('the user pauses between batches; the run stops and can be resumed to finish', async () => {
    const h = await pageHarness();
    const id = h.controller.create(pageCampaign(THREE));
    h.sending.hold();
    const finished = h.controller.requestStart(id);
    await vi.waitFor(() => expect(h.sending.waiting).toBe(1));
    h.controller.pause(id);
    h.sending.release();
    await finished;
    expect(h.sending.calls).toHaveLength(1);
    expect(h.runner.getState().jobs[id]).toMatchObject({ status: 'paused', pauseReason: 'user' });
    expect(h.notice()).toBeNull();

    await h.controller.requestStart(id);
    expect(h.sending.acceptedTo()).toEqual(THREE);
    expect(h.runner.getState().jobs[id]).toMatchObject({ status: 'completed', runCount: 2 });
  });

  it('marking a running campaign completed leaves the run going', async () => {
    const h = await pageHarness();
    const id = h.controller.create(pageCampaign(THREE));
    h.sending.hold();
    const finished = h.controller.requestStart(id);
    await vi.waitFor(() => expect(h.sending.waiting).toBe(1));
    h.controller.markCompleted(id);
    expect(h.campaign(id)?.status).toBe('completed');
    h.sending.release();
    await finished;
    expect(h.sending.acceptedTo()).toEqual(THREE);
    expect(h.campaign(id)?.status).toBe('completed');
  });
});

describe('edit and delete stop a run in progress first', () => {
  it('deleting waits for the run to end and leaves no report behind', async () => {
    const h = await pageHarness();
    const id = h.controller.create(pageCampaign(THREE));
    h.sending.hold();
    void h.controller.requestStart(id);
    await vi.waitFor(() => expect(h.sending.waiting).toBe(1));
    const removed = h.controller.remove(id);
    h.sending.release();
    await removed;
    expect(h.campaign(id)).toBeUndefined();
    expect(h.report(id)).toBeUndefined();
    expect(h.sending.calls).toHaveLength(1);
    expect(h.controller.isRunning(id)).toBe(false);
    expect(h.orchestrator.getCampaignDeliveries(id)).toEqual([]);
  });

  it('editing waits for the run to end, then saves the edit over the paused campaign', async () => {
    const h = await pageHarness();
    const id = h.controller.create(pageCampaign(THREE));
    h.sending.hold();
    void h.controller.requestStart(id);
    await vi.waitFor(() => expect(h.sending.waiting).toBe(1));
    const edited = h.controller.edit(id, pageCampaign(THREE, { name: 'Launch v2' }));
    h.sending.release();
    await edited;
    expect(h.campaign(id)).toMatchObject({ name: 'Launch v2', status: 'draft' });
    expect(h.runner.getState().jobs[id].status).toBe('paused');
    expect(h.sending.calls).toHaveLength(1);
    // The report of the settled batch is kept for the next run to resume from.
    expect(h.report(id).summary).toMatchObject({ sent: 1, queued: 2 });
  });
});

describe('retries', () => {
  it('retry-all with more retryable records than sends left retries nothing', async () => {
    const h = await pageHarness({ senders: [pageSender('a', { dailyLimit: 10, sentToday: 7 })] });
    const id = h.controller.create(pageCampaign(THREE));
    storeReport(h, id, [
      ...['f1', 'f2', 'f3', 'f4', 'f5'].map((name) => failedRecord(id, `${name}@example.com`)),
      failedRecord(id, 'auth@example.com', { lastError: { type: 'authentication', message: '535', occurredAt: '2025-03-01T10:00:00.000Z' } }),
      failedRecord(id, 'spent@example.com', { attempts: 3 }),
    ]);
    await h.controller.retryAllFailed(id);
    expect(h.controller.state.getState().retryMessage).toBe('The sender has 3 sends remaining today, but 5 failed recipients are eligible for retry.');
    expect(h.sending.calls).toHaveLength(0);
  });

  it('retry-all retries each record in order with the campaign sender and counts the outcome', async () => {
    const h = await pageHarness();
    h.sending.fail('a', 'recipient', '550 No such user', 'f2@example.com');
    const id = h.controller.create(pageCampaign(THREE));
    storeReport(h, id, [failedRecord(id, 'f1@example.com'), sentRecord(id, 'ok@example.com'), failedRecord(id, 'f2@example.com')]);
    await h.controller.retryAllFailed(id);
    expect(h.sending.calls.map((call) => call.to)).toEqual(['f1@example.com', 'f2@example.com']);
    expect(h.controller.state.getState()).toMatchObject({ retryingAll: false, retryingRecordIds: [], retryMessage: 'Retry processing finished. Accepted: 1. Failed: 1.' });
    expect(h.report(id).records.map((each) => each.status)).toEqual(['sent', 'sent', 'failed']);
    // Retries book only the send count, not the sender's delivery health.
    expect(h.account('a')?.sentToday).toBe(1);
    expect(h.account('a')?.totalDeliveryAttempts ?? 0).toBe(0);
  });

  it.each([
    { name: 'accepted', fail: false, message: 'Retry accepted by the sender provider for f1@example.com.', sentToday: 1 },
    { name: 'refused', fail: true, message: 'Retry failed for f1@example.com: 451 Try later', sentToday: 0 },
  ])('one record $name', async ({ fail, message, sentToday }) => {
    const h = await pageHarness();
    if (fail) h.sending.fail('a', 'network', '451 Try later');
    const id = h.controller.create(pageCampaign(THREE));
    const failed = failedRecord(id, 'f1@example.com');
    storeReport(h, id, [failed]);
    await h.controller.retryRecord(id, failed);
    expect(h.controller.state.getState().retryMessage).toBe(message);
    expect(h.account('a')?.sentToday).toBe(sentToday);
    expect(h.report(id).records[0].attempts).toBe(2);
  });

  it.each([
    { name: 'sender missing', senders: [pageSender('z')], message: RUN_MESSAGES.senderNotFound },
    { name: 'no sends left', senders: [pageSender('a', { dailyLimit: 5, sentToday: 5 })], message: 'This sender has reached its daily sending limit.' },
    { name: 'not ready', senders: [pageSender('a', { smtpVerified: false })], message: 'The SMTP connection must be verified before sending.' },
  ])('one record with the $name is refused before sending', async ({ senders, message }) => {
    const h = await pageHarness({ senders });
    const id = h.controller.create(pageCampaign(THREE));
    const failed = failedRecord(id, 'f1@example.com');
    storeReport(h, id, [failed]);
    await h.controller.retryRecord(id, failed);
    expect(h.controller.state.getState().retryMessage).toBe(message);
    expect(h.sending.calls).toHaveLength(0);
  });

  it('"Retry all failed" leaves out permanent recipient failures and unconfirmed hand-overs; a single retry may still resend an unconfirmed one', async () => {
    const h = await pageHarness();
    const id = h.controller.create(pageCampaign(THREE));
    const unknownUser = { type: 'recipient', message: '550 5.1.1 <gone@example.com>: Recipient address rejected: User unknown', occurredAt: '2025-03-01T10:00:00.000Z' };
    const unconfirmed = { type: 'unconfirmed', message: 'No reply after the end of the message.', occurredAt: '2025-03-01T10:00:00.000Z' };
    storeReport(h, id, [
      failedRecord(id, 'gone@example.com', { lastError: unknownUser }),
      failedRecord(id, 'maybe@example.com', { lastError: unconfirmed }),
      failedRecord(id, 'later@example.com'),
    ]);
    await h.controller.retryAllFailed(id);
    expect(h.sending.calls.map((call) => call.to)).toEqual(['later@example.com']);

    await h.controller.retryRecord(id, h.report(id).records[0]);
    expect(h.controller.state.getState().retryMessage).toBe('The receiving server refused gone@example.com permanently; another send cannot succeed.');
    await h.controller.retryRecord(id, h.report(id).records[1]);
    expect(h.sending.calls.map((call) => call.to)).toEqual(['later@example.com', 'maybe@example.com']);
    expect(h.report(id).records.map((each) => each.status)).toEqual(['failed', 'sent', 'sent']);
  });

  it('a rejected retry shows its message', async () => {
    const h = await pageHarness();
    const id = h.controller.create(pageCampaign(THREE));
    const spent = failedRecord(id, 'f1@example.com', { attempts: 3 });
    storeReport(h, id, [spent]);
    await h.controller.retryRecord(id, spent);
    expect(h.controller.state.getState().retryMessage).toBe('This recipient has reached the maximum number of delivery attempts.');
  });
});

describe('one owner of a campaign\'s records: its run or its retries', () => {
  const failure = { type: 'network', message: 'Timed out', occurredAt: '2025-03-01T10:00:00.000Z' };
  // Rendered for the campaign's sender, which the retries use.
  const failed = (campaignId: string, email: string) =>
    deliveryRecord(campaignId, email, {
      contactId: `contact-${email}`,
      status: 'failed',
      attempts: 1,
      maxAttempts: 3,
      renderedSubject: 'Hi',
      renderedPlainText: 'Hi',
      lastError: failure,
      senderAccountId: 'a',
      senderName: 'Sender a',
      senderEmail: 'a@senders.test',
    });
  const AUDIENCE = ['s1@example.com', 'f1@example.com', 'f2@example.com', 'f3@example.com', 'q1@example.com'];

  // A paused campaign: one sent, three failed that can be retried, one still queued.
  async function pausedWithFailures() {
    const h = await pageHarness();
    const id = h.controller.create(pageCampaign(AUDIENCE));
    storeReport(h, id, [
      sentRecord(id, 's1@example.com'),
      failed(id, 'f1@example.com'),
      failed(id, 'f2@example.com'),
      failed(id, 'f3@example.com'),
      queuedRecord(id, 'q1@example.com'),
    ]);
    h.campaigns.getState().updateCampaignStatus(id, 'paused');
    return { h, id };
  }

  const sendsTo = (h: PageHarness) => {
    const counts: Record<string, number> = {};
    for (const address of h.sending.acceptedTo()) counts[address] = (counts[address] ?? 0) + 1;
    return counts;
  };

  it.each([
    { name: 'a resume', start: (h: PageHarness, id: string) => h.controller.requestStart(id) },
    { name: 'a scheduler start', start: (h: PageHarness, id: string) => {
      h.campaigns.getState().updateCampaignStatus(id, 'scheduled');
      h.campaigns.setState((state) => ({ campaigns: state.campaigns.map((each) => (each.id === id ? { ...each, scheduledAt: '2025-01-01T00:00:00.000Z' } : each)) }));
      return h.controller.requestStart(id, 'scheduler');
    } },
  ])('$name during "Retry all failed" waits for the retries and sends every recipient once', async ({ start }) => {
    const { h, id } = await pausedWithFailures();
    h.sending.hold();
    const retried = h.controller.retryAllFailed(id);
    await vi.waitFor(() => expect(h.sending.waiting).toBe(1));
    const started = start(h, id);
    await Promise.resolve();
    expect(h.sending.verified).toEqual([]);
    h.sending.release();
    await Promise.all([retried, started]);

    expect(sendsTo(h)).toEqual({ 'f1@example.com': 1, 'f2@example.com': 1, 'f3@example.com': 1, 'q1@example.com': 1 });
    expect(h.account('a')?.sentToday).toBe(4);
    expect(h.report(id).records.map((each) => each.status)).toEqual(['sent', 'sent', 'sent', 'sent', 'sent']);
    expect(h.controller.state.getState().retryMessage).toBe('Retry processing finished. Accepted: 3. Failed: 0.');
  });

  it.each([
    { name: '"Retry all failed"', retry: (h: PageHarness, id: string) => h.controller.retryAllFailed(id) },
    { name: 'a single retry', retry: (h: PageHarness, id: string) => h.controller.retryRecord(id, h.report(id).records[1]) },
  ])('$name is refused while the campaign runs', async ({ retry }) => {
    const { h, id } = await pausedWithFailures();
    h.sending.hold();
    const run = h.controller.requestStart(id);
    await vi.waitFor(() => expect(h.sending.waiting).toBe(1));
    await retry(h, id);
    expect(h.controller.state.getState().retryMessage).toBe(RUN_MESSAGES.retryWhileRunning);
    h.sending.release();
    await run;
    expect(sendsTo(h)).toEqual({ 'f1@example.com': 1, 'f2@example.com': 1, 'f3@example.com': 1, 'q1@example.com': 1 });
  });

  it('a retry is refused while the campaign\'s start is in its preflight', async () => {
    const { h, id } = await pausedWithFailures();
    let verified: () => void = () => {};
    h.sending.verifyGate = new Promise((resolve) => (verified = resolve));
    const started = h.controller.requestStart(id);
    await vi.waitFor(() => expect(h.sending.verified).toEqual(['a']));
    await h.controller.retryRecord(id, h.report(id).records[1]);
    expect(h.controller.state.getState().retryMessage).toBe(RUN_MESSAGES.retryWhileRunning);
    expect(h.sending.calls).toHaveLength(0);
    verified();
    await started;
    expect(sendsTo(h)).toEqual({ 'f1@example.com': 1, 'f2@example.com': 1, 'f3@example.com': 1, 'q1@example.com': 1 });
  });

  it('"Retry all failed" reads each record again before sending it', async () => {
    const { h, id } = await pausedWithFailures();
    h.sending.hold();
    const retried = h.controller.retryAllFailed(id);
    await vi.waitFor(() => expect(h.sending.waiting).toBe(1));
    // While the first retry is out, f2 bounces.
    h.reports.getState().reconcileBounce({ eventId: 'bounce-f2', recipientEmail: 'f2@example.com', bounceType: 'hard', category: 'mailbox-not-found', diagnostic: '550 5.1.1 User unknown' } as never);
    h.sending.release();
    await retried;
    expect(sendsTo(h)).toEqual({ 'f1@example.com': 1, 'f3@example.com': 1 });
    expect(h.report(id).records[2].status).toBe('bounced');
    expect(h.controller.state.getState().retryMessage).toBe('Retry processing finished. Accepted: 2. Failed: 0. Left alone because they changed meanwhile: 1.');
  });
});

describe('a start looks again after the preflight', () => {
  const PAST = '2025-01-01T00:00:00.000Z';
  const TOMORROW = new Date(Date.now() + 86_400_000).toISOString();

  it.each([
    { name: 'rescheduled to tomorrow', act: (h: PageHarness, id: string) => h.controller.edit(id, pageCampaign(THREE, { scheduledAt: TOMORROW })), status: 'scheduled' },
    { name: 'saved as a draft', act: (h: PageHarness, id: string) => h.controller.edit(id, pageCampaign(THREE, { scheduledAt: null })), status: 'draft' },
    { name: 'marked completed', act: (h: PageHarness, id: string) => h.controller.markCompleted(id), status: 'completed' },
    { name: 'paused', act: (h: PageHarness, id: string) => h.controller.pause(id), status: 'paused' },
    { name: 'rescheduled behind the page\'s back', act: (h: PageHarness, id: string) => h.campaigns.getState().updateCampaign(id, pageCampaign(THREE, { scheduledAt: TOMORROW })), status: 'scheduled' },
    { name: 'deleted', act: (h: PageHarness, id: string) => h.controller.remove(id), status: undefined },
  ])('a scheduled start whose campaign was $name during the preflight sends nothing', async ({ act, status }) => {
    const h = await pageHarness();
    const id = h.controller.create(pageCampaign(THREE, { scheduledAt: PAST }));
    expect(h.campaign(id)?.status).toBe('scheduled');
    let verified: () => void = () => {};
    h.sending.verifyGate = new Promise((resolve) => (verified = resolve));
    const detach = h.controller.attach();
    await vi.waitFor(() => expect(h.sending.verified).toEqual(['a']));
    await act(h, id);
    verified();
    await vi.waitFor(() => expect(h.controller.isStarting(id)).toBe(false));
    detach();
    expect(h.sending.calls).toHaveLength(0);
    expect(h.controller.isRunning(id)).toBe(false);
    expect(h.campaign(id)?.status).toBe(status);
    expect(h.runner.getState().jobs[id]).toBeUndefined();
  });

  it.each([
    { name: 'a scheduled start', scheduledAt: PAST, start: (h: PageHarness, id: string) => h.controller.requestStart(id, 'scheduler') },
    { name: 'the user\'s start', scheduledAt: null, start: (h: PageHarness, id: string) => h.controller.requestStart(id) },
  ])('$name goes on when nothing changed during the preflight', async ({ scheduledAt, start }) => {
    const h = await pageHarness();
    const id = h.controller.create(pageCampaign(THREE, { scheduledAt }));
    let verified: () => void = () => {};
    h.sending.verifyGate = new Promise((resolve) => (verified = resolve));
    const started = start(h, id);
    await vi.waitFor(() => expect(h.sending.verified).toEqual(['a']));
    verified();
    await started;
    expect(h.sending.acceptedTo()).toEqual(THREE);
  });

  it('the user\'s start of a draft edited during the preflight sends nothing', async () => {
    const h = await pageHarness();
    const id = h.controller.create(pageCampaign(THREE));
    let verified: () => void = () => {};
    h.sending.verifyGate = new Promise((resolve) => (verified = resolve));
    const started = h.controller.requestStart(id);
    await vi.waitFor(() => expect(h.sending.verified).toEqual(['a']));
    await h.controller.edit(id, pageCampaign(THREE, { name: 'Launch v2' }));
    verified();
    await started;
    expect(h.sending.calls).toHaveLength(0);
    expect(h.campaign(id)).toMatchObject({ name: 'Launch v2', status: 'draft' });
  });

  it('the preflight dialog of a campaign edited meanwhile closes and starts nothing', async () => {
    const h = await pageHarness({ senders: [pageSender('a'), pageSender('b')] });
    h.sending.verifyFailures.set('b', 'Timed out.');
    const id = h.controller.create(pageCampaign(THREE, { sendingMode: 'pool', senderPoolAccountIds: ['b'] }));
    await h.controller.requestStart(id);
    expect(h.notice()).toMatchObject({ kind: 'preflight', campaignId: id });
    h.controller.markCompleted(id);
    expect(h.notice()).toBeNull();
    await h.controller.continueWithHealthyAccounts();
    expect(h.sending.calls).toHaveLength(0);
    expect(h.campaign(id)?.status).toBe('completed');
  });
});

describe('a change made while a start takes over the noted sends', () => {
  const TOMORROW = new Date(Date.now() + 86_400_000).toISOString();

  // Reading the notes waits for `gate`; `reading()` tells whether a read has begun.
  function slowNotes(h: PageHarness) {
    const gate = deferred<void>();
    const read = h.notes!.read.bind(h.notes!);
    let reading = false;
    vi.spyOn(h.notes!, 'read').mockImplementation(async (campaignId) => {
      reading = true;
      await gate.promise;
      return read(campaignId);
    });
    return { gate, reading: () => reading };
  }

  // A paused campaign: one recipient sent, two still queued.
  function pausedHalfway(h: PageHarness): string {
    const id = h.controller.create(pageCampaign(THREE));
    storeReport(h, id, [sentRecord(id, THREE[0]), queuedRecord(id, THREE[1]), queuedRecord(id, THREE[2])]);
    h.campaigns.getState().updateCampaignStatus(id, 'paused');
    return id;
  }

  it.each([
    { name: 'paused', act: (h: PageHarness, id: string) => h.controller.pause(id), status: 'paused' },
    { name: 'marked completed', act: (h: PageHarness, id: string) => h.controller.markCompleted(id), status: 'completed' },
    { name: 'rescheduled to tomorrow', act: (h: PageHarness, id: string) => h.controller.edit(id, pageCampaign(THREE, { scheduledAt: TOMORROW })), status: 'scheduled' },
  ])('wins: a resume of a campaign $name meanwhile sends nothing', async ({ act, status }) => {
    const h = await pageHarness();
    const id = pausedHalfway(h);
    const notes = slowNotes(h);
    const started = h.controller.requestStart(id);
    await vi.waitFor(() => expect(notes.reading()).toBe(true));
    await act(h, id);
    notes.gate.resolve();
    await started;
    expect(h.sending.calls).toHaveLength(0);
    expect(h.campaign(id)?.status).toBe(status);
    expect(h.controller.isRunning(id)).toBe(false);
    expect(h.controller.isStarting(id)).toBe(false);
  });

  it('wins over the answer to the report-gap question too', async () => {
    const h = await pageHarness();
    const id = h.controller.create(pageCampaign(THREE));
    // The part of the report with the last two recipients was lost.
    storeReport(h, id, [sentRecord(id, THREE[0])]);
    h.campaigns.getState().updateCampaignStatus(id, 'paused');
    await h.controller.requestStart(id);
    expect(h.notice()).toMatchObject({ kind: 'report-gap', unaccounted: 2 });

    const notes = slowNotes(h);
    const answered = h.controller.sendToUnaccounted();
    await vi.waitFor(() => expect(notes.reading()).toBe(true));
    h.controller.pause(id);
    notes.gate.resolve();
    await answered;
    expect(h.sending.calls).toHaveLength(0);
    expect(h.campaign(id)?.status).toBe('paused');
    // A later resume asks again.
    await h.controller.requestStart(id);
    expect(h.notice()).toMatchObject({ kind: 'report-gap', unaccounted: 2 });
  });
});

describe('interrupted runs', () => {
  it('once per application start, running jobs are marked interrupted and their active campaigns paused', async () => {
    const h = await pageHarness();
    const interrupted = h.controller.create(pageCampaign(THREE, { name: 'Interrupted' }));
    const other = h.controller.create(pageCampaign(THREE, { name: 'Other' }));
    for (const id of [interrupted, other]) h.campaigns.getState().updateCampaignStatus(id, 'active');
    h.runner.getState().startJob(interrupted, 3);
    h.runner.getState().startJob(other, 3);
    h.runner.getState().pauseJob(other);

    const detach = h.controller.attach();
    await vi.waitFor(() => expect(h.campaign(interrupted)?.status).toBe('paused'));
    detach();
    expect(h.runner.getState().jobs[interrupted]).toMatchObject({ status: 'interrupted', pauseReason: 'application-restart' });
    expect(h.runner.getState().jobs[other].status).toBe('paused');

    // A later opening in the same application start changes nothing.
    h.runner.getState().startJob(other, 3);
    h.controller.attach()();
    expect(h.runner.getState().jobs[other].status).toBe('running');
  });
});

describe('sends noted by a run that ended before they were stored', () => {
  it('show in the report once the application starts, and the resume does not send them again', async () => {
    const h = await pageHarness();
    const id = h.controller.create(pageCampaign(THREE));
    const sending = queuedRecord(id, THREE[1], { status: 'sending', attempts: 1, updatedAt: '2025-03-01T10:00:00.000Z' });
    storeReport(h, id, [sentRecord(id, THREE[0]), sending, queuedRecord(id, THREE[2])]);
    await h.reports.persist.flush();
    await h.notes!.record(id, 'earlier-run', 4, [{ ...sending, status: 'sent', sentAt: '2025-03-01T10:00:01.000Z', updatedAt: '2025-03-01T10:00:01.000Z' }]);
    // A note of another campaign, and a note older than what the report holds, change nothing.
    await h.notes!.record('other', 'earlier-run', 0, [{ ...sentRecord('other', THREE[2]) }]);
    await h.notes!.record(id, 'older-run', 0, [{ ...queuedRecord(id, THREE[2]), status: 'sent', updatedAt: '2025-01-01T00:00:00.000Z' }]);
    h.campaigns.getState().updateCampaignStatus(id, 'active');
    h.runner.getState().startJob(id, 3);

    const detach = h.controller.attach();
    await vi.waitFor(() => expect(h.report(id).records.map((record) => record.status)).toEqual(['sent', 'sent', 'queued']));
    detach();
    expect(h.report(id).summary).toMatchObject({ sent: 2, queued: 1 });
    await vi.waitFor(() => expect(h.notes!.of(id)).toEqual([]));
    expect(h.notes!.of('other')).toHaveLength(1);

    await h.controller.requestStart(id);
    expect(h.sending.acceptedTo()).toEqual([THREE[2]]);
    expect(h.campaign(id)?.status).toBe('completed');
  });

  it('that cannot be read change nothing, and are read again at the next start', async () => {
    const h = await pageHarness();
    const id = h.controller.create(pageCampaign(THREE));
    const sending = queuedRecord(id, THREE[1], { status: 'sending', attempts: 1, updatedAt: '2025-03-01T10:00:00.000Z' });
    storeReport(h, id, [sentRecord(id, THREE[0]), sending, queuedRecord(id, THREE[2])]);
    await h.notes!.record(id, 'earlier-run', 0, [{ ...sending, status: 'sent', updatedAt: '2025-03-01T10:00:01.000Z' }]);
    h.notes!.failReads = true;
    h.campaigns.getState().updateCampaignStatus(id, 'paused');
    h.runner.getState().startJob(id, 3);
    h.controller.attach()();
    await vi.waitFor(() => expect(h.runner.getState().jobs[id].status).toBe('interrupted'));
    expect(h.report(id).records[1].status).toBe('sending');
    expect(h.notes!.of(id)).toHaveLength(1);

    h.notes!.failReads = false;
    await h.controller.requestStart(id);
    expect(h.sending.acceptedTo()).toEqual([THREE[2]]);
  });

  it.each([
    {
      name: 'a resume',
      act: (h: PageHarness, id: string) => h.controller.requestStart(id),
      refusal: (h: PageHarness) => {
        const notice = h.notice();
        return notice?.kind === 'cannot-start' ? notice.message : null;
      },
      message: 'The audience contains 2 eligible recipients, but the sender has only 1 sends remaining today.',
    },
    {
      name: '"Retry failed"',
      act: (h: PageHarness, id: string) => h.controller.retryAllFailed(id),
      refusal: (h: PageHarness) => h.controller.state.getState().retryMessage,
      message: 'The sender has 1 sends remaining today, but 2 failed recipients are eligible for retry.',
    },
  ])('count against the sender\'s sends left today before $name checks them', async ({ act, refusal, message }) => {
    // Three sends a day; the counter shows the one send the stored report holds. A second send was
    // noted as accepted today before a kill, and neither the report nor the counter got it.
    const h = await pageHarness({ senders: [pageSender('a', { dailyLimit: 3, sentToday: 1 })] });
    const audience = ['s1@example.com', 'x@example.com', 'f1@example.com', 'f2@example.com'];
    const id = h.controller.create(pageCampaign(audience));
    const today = new Date().toISOString();
    const failure = { type: 'network', message: 'Timed out', occurredAt: '2025-03-01T10:00:00.000Z' };
    const failed = (email: string) =>
      queuedRecord(id, email, { status: 'failed', attempts: 1, maxAttempts: 3, lastError: failure, senderAccountId: 'a', senderName: 'Sender a', senderEmail: 'a@senders.test' });
    const sending = queuedRecord(id, audience[1], { status: 'sending', attempts: 1, senderAccountId: 'a' });
    storeReport(h, id, [{ ...sentRecord(id, audience[0]), sentAt: today, senderAccountId: 'a' }, sending, failed(audience[2]), failed(audience[3])]);
    h.campaigns.getState().updateCampaignStatus(id, 'paused');
    await h.notes!.record(id, 'killed-run', 0, [{ ...sending, status: 'sent', sentAt: today, updatedAt: today }]);
    h.controller.repairSentToday();
    expect(h.account('a')?.sentToday).toBe(1);

    await act(h, id);
    expect(h.sending.calls).toHaveLength(0);
    expect(refusal(h)).toBe(message);
    expect(h.account('a')?.sentToday).toBe(2);
    expect(h.report(id).records[1].status).toBe('sent');
  });

  it('are forgotten with their campaign', async () => {
    const h = await pageHarness();
    const id = h.controller.create(pageCampaign(THREE));
    await h.notes!.record(id, 'run', 0, [sentRecord(id, THREE[0])]);
    await h.controller.remove(id);
    await vi.waitFor(() => expect(h.notes!.of(id)).toEqual([]));
  });
});

describe('the mailbox-sync loop of the open page', () => {
  it('syncs at once when the page opens, one sender at a time, and the syncs\' own changes do not restart it', async () => {
    const synced: string[] = [];
    let finish: () => void = () => {};
    const h = await pageHarness({
      senders: [
        pageSender('a', { imapEnabled: true, imapVerified: true }),
        pageSender('b'),
        pageSender('c', { imapEnabled: true, imapVerified: true }),
      ],
      syncAccount: (account) => {
        synced.push(account.id);
        // A sync books its time on the sender, which changes the account list.
        h.senders.getState().updateMailboxSyncState(account.id, { syncedAt: new Date().toISOString() });
        return new Promise<void>((resolve) => (finish = resolve));
      },
    });
    const detach = h.controller.attach();
    await vi.waitFor(() => expect(synced).toEqual(['a']));
    expect(h.controller.state.getState().syncingSenderIds).toEqual(['a']);
    finish();
    await vi.waitFor(() => expect(synced).toEqual(['a', 'c']));
    detach();
    finish();
    await vi.waitFor(() => expect(h.controller.state.getState().syncingSenderIds).toEqual([]));
    expect(synced).toEqual(['a', 'c']);
  });
});
