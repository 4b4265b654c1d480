// What a start does with a stored report that cannot account for the audience, and how promptly
// an accepted send reaches the stored report.

import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { deferred, freshStorage } from '../../testing/storage';
import { createDeliveryReportsStore } from '../../delivery/deliveryReportsStore';
import { summarizeDeliveries } from '../../delivery/deliverySummary';
import type { DeliveryRecord } from '../../delivery/deliveryTypes';
import { record as deliveryRecord } from '../../testing/deliveryFixtures';
import { takeOverNotedSends } from '../../delivery/acceptedSends';
import { MemoryNotes } from '../../testing/memoryNotes';
import { pageCampaign, pageHarness, type PageHarness } from '../../testing/campaignsPageHarness';

const SIX = ['r1@example.com', 'r2@example.com', 'r3@example.com', 'r4@example.com', 'r5@example.com', 'r6@example.com'];

beforeEach(() => freshStorage());
afterEach(() => vi.restoreAllMocks());

function stored(campaignId: string, email: string, status: 'sent' | 'queued'): DeliveryRecord {
  return deliveryRecord(campaignId, email, {
    contactId: `contact-${email}`,
    status,
    attempts: status === 'sent' ? 1 : 0,
    sentAt: status === 'sent' ? '2025-03-01T10:00:00.000Z' : null,
    renderedSubject: 'Hi',
    renderedPlainText: 'Hi',
  });
}

function storeReport(h: PageHarness, campaignId: string, records: DeliveryRecord[]): void {
  h.reports.getState().saveReport(campaignId, records, summarizeDeliveries(records));
}

async function until(condition: () => boolean): Promise<void> {
  for (let turn = 0; turn < 200 && !condition(); turn += 1) await new Promise((resolve) => setTimeout(resolve, 0));
  expect(condition()).toBe(true);
}

describe('a start whose stored report cannot account for every recipient', () => {
  it('stops before sending, names how many are in doubt, and on "send" sends only to them and the waiting ones', async () => {
    const h = await pageHarness();
    const id = h.controller.create(pageCampaign(SIX));
    // The part of the report with r5 and r6 was lost: the rest loads.
    const kept = [stored(id, SIX[0], 'sent'), stored(id, SIX[1], 'sent'), stored(id, SIX[2], 'queued'), stored(id, SIX[3], 'queued')];
    storeReport(h, id, kept);
    h.campaigns.getState().updateCampaignStatus(id, 'paused');

    await h.controller.requestStart(id);
    expect(h.sending.calls).toEqual([]);
    expect(h.notice()).toMatchObject({ kind: 'report-gap', campaignId: id, unaccounted: 2, accountIds: ['a'] });
    const notice = h.notice();
    expect(notice?.kind === 'report-gap' && notice.message).toContain('cannot account for 2 recipients of 6');
    expect(h.campaign(id)?.status).toBe('paused');
    expect(h.runner.getState().jobs[id]).toMatchObject({ status: 'paused', pauseReason: 'report-incomplete' });
    expect(h.report(id).records.map((record) => record.id)).toEqual(kept.map((record) => record.id));

    await h.controller.sendToUnaccounted();
    expect(h.sending.acceptedTo()).toEqual(SIX.slice(2));
    expect(h.report(id).records.map((record) => [record.recipientEmail, record.status])).toEqual(SIX.map((email) => [email, 'sent']));
    expect(h.campaign(id)?.status).toBe('completed');
    expect(h.notice()).toBeNull();
  });

  it('a report lost entirely after sends stops with the whole audience in doubt; "start over" sends to everyone', async () => {
    const h = await pageHarness();
    const id = h.controller.create(pageCampaign(SIX.slice(0, 3)));
    h.runner.getState().startJob(id, 3);
    h.runner.getState().updateJobProgress(id, { total: 3, processed: 2, sent: 2, failed: 0, skipped: 0, remaining: 1, progress: 67 });
    h.runner.getState().pauseJob(id, 'user', null);

    await h.controller.requestStart(id);
    expect(h.sending.calls).toEqual([]);
    expect(h.notice()).toMatchObject({ kind: 'report-gap', unaccounted: 3 });
    expect(h.reports.getState().reports[id]).toBeUndefined();

    await h.controller.startOver();
    expect(h.sending.acceptedTo()).toEqual(SIX.slice(0, 3));
    expect(h.campaign(id)?.status).toBe('completed');
  });

  it('cancel leaves the campaign paused with its report, and nothing sent', async () => {
    const h = await pageHarness();
    const id = h.controller.create(pageCampaign(SIX.slice(0, 2)));
    storeReport(h, id, [stored(id, SIX[0], 'sent')]);
    await h.controller.requestStart(id);
    h.controller.dismissNotice();
    expect(h.notice()).toBeNull();
    expect(h.sending.calls).toEqual([]);
    expect(h.report(id).records).toHaveLength(1);
  });
});

// What the application reads from the database after a restart: the stores as a new page loads them.
async function reloadedReport(id: string) {
  const reloaded = createDeliveryReportsStore();
  await reloaded.persist.whenHydrated();
  const summary = reloaded.getState().summaries[id]?.summary;
  await reloaded.getState().loadReport(id);
  const statuses = () => reloaded.getState().reports[id].records.map((record) => record.status);
  return { reloaded, summary, statuses };
}

// A run of three recipients, all sent at once and held; the first is then accepted.
async function firstOfThreeAccepted(h: PageHarness) {
  h.runner.getState().updateSettings({ ...h.runner.getState().settings, concurrentSends: 3 });
  const id = h.controller.create(pageCampaign(SIX.slice(0, 3)));
  h.sending.hold();
  const run = h.controller.requestStart(id);
  await until(() => h.sending.waiting === 3);
  h.sending.releaseOne();
  return { id, run };
}

describe('an accepted send', () => {
  it('is noted before the rest of its batch has settled; a restart puts it in the report and the resume skips it', async () => {
    const h = await pageHarness();
    const { id, run } = await firstOfThreeAccepted(h);
    await until(() => h.notes!.of(id).length === 1);
    await h.reports.persist.flush();
    expect(h.notes!.of(id).map((record) => [record.recipientEmail, record.status])).toEqual([[SIX[0], 'sent']]);

    // What the application reads after a crash now, with two sends still in flight: the stored
    // report still has the record as the run's last progress save had it, the note says "sent".
    const { reloaded, statuses } = await reloadedReport(id);
    expect(statuses()).toEqual(['queued', 'queued', 'queued']);
    expect(await takeOverNotedSends(id, h.notes!, reloaded)).toBe(1);
    expect(statuses()).toEqual(['sent', 'queued', 'queued']);
    expect(reloaded.getState().summaries[id].summary).toMatchObject({ total: 3, sent: 1, queued: 2 });
    // Once that is stored, the notes are gone.
    expect(h.notes!.of(id)).toEqual([]);
    expect(h.sending.waiting).toBe(2);

    h.sending.release();
    await run;
    expect(h.report(id).summary.sent).toBe(3);
  });

  it('with notes answered only once written, the next batch starts once the accepted sends of the last one are noted', async () => {
    const h = await pageHarness({ notes: new MemoryNotes(false) });
    const id = h.controller.create(pageCampaign(SIX.slice(0, 2)));
    const noted = deferred<void>();
    const record = h.notes!.record.bind(h.notes!);
    const noting = vi.spyOn(h.notes!, 'record').mockImplementation(async (...args) => {
      await noted.promise;
      return record(...args);
    });
    const run = h.controller.requestStart(id);
    // The first batch (of one, as the harness sets it) was accepted: the run waits for its note.
    await until(() => h.sending.calls.length === 1 && noting.mock.calls.length > 0);
    await new Promise((resolve) => setTimeout(resolve, 10));
    expect(h.sending.calls).toHaveLength(1);
    noted.resolve();
    await run;
    expect(h.sending.acceptedTo()).toEqual(SIX.slice(0, 2));
    // The run's saves were stored, so its notes were forgotten.
    await vi.waitFor(() => expect(h.notes!.of(id)).toEqual([]));
  });

  it('when its note cannot be written, is put in the report and stored before the run goes on', async () => {
    const h = await pageHarness({ notes: new MemoryNotes(false) });
    const id = h.controller.create(pageCampaign(SIX.slice(0, 2)));
    vi.spyOn(h.notes!, 'record').mockRejectedValue(new Error('The accepted send note could not be written: No space left on device'));
    const stored = deferred<void>();
    const whenStored = vi.spyOn(h.reports.persist, 'whenStored');
    let waitedFor: { change: number; status: string } | null = null;
    whenStored.mockImplementation((change) => {
      // The wait for the change that put the accepted record in the report.
      if (change === h.reports.persist.changeCount() && waitedFor === null && h.report(id).records[0].status === 'sent') {
        waitedFor = { change, status: 'sent' };
      }
      return stored.promise;
    });
    const run = h.controller.requestStart(id);
    await until(() => waitedFor !== null);
    expect(waitedFor).toMatchObject({ status: 'sent' });
    await new Promise((resolve) => setTimeout(resolve, 10));
    expect(h.sending.calls).toHaveLength(1);
    whenStored.mockRestore();
    stored.resolve();
    await run;
    expect(h.sending.acceptedTo()).toEqual(SIX.slice(0, 2));
  });

  it('with notes written in order that fail, still reaches the stored report, and nobody is sent twice', async () => {
    const h = await pageHarness();
    h.runner.getState().updateSettings({ ...h.runner.getState().settings, concurrentSends: 2 });
    const id = h.controller.create(pageCampaign(SIX));
    vi.spyOn(h.notes!, 'record').mockRejectedValue(new Error('The accepted send note could not be written: No space left on device'));
    await h.controller.requestStart(id);
    expect(h.sending.acceptedTo()).toEqual(SIX);
    await h.reports.persist.flush();
    expect((await reloadedReport(id)).statuses()).toEqual(SIX.map(() => 'sent'));
  });

  it('without notes, is in the stored report before the rest of its batch has settled', async () => {
    const h = await pageHarness({ notes: null });
    const { id, run } = await firstOfThreeAccepted(h);
    await until(() => h.report(id)?.records[0].status === 'sent');
    await h.reports.persist.flush();

    // What another page would load from the database now, with two sends still in flight.
    const { summary, statuses } = await reloadedReport(id);
    // The head is in step with the stored records.
    expect(summary).toMatchObject({ total: 3, sent: 1, queued: 2 });
    expect(statuses()).toEqual(['sent', 'queued', 'queued']);
    expect(h.sending.waiting).toBe(2);

    h.sending.release();
    await run;
    expect(h.report(id).summary.sent).toBe(3);
  });
});
