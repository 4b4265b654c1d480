// Retries of failed records when the application ends under them: a quit (the shell asks the page
// to settle first) or a kill (nothing more is written). The sends counted here are every send of
// both runs of the application, the first and the restarted one: nobody may get a message twice.

import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { deliveryReportsStorage } from '../../platform/storage';
import { freshStorage } from '../../testing/storage';
import { createDeliveryReportsStore } from '../../delivery/deliveryReportsStore';
import { summarizeDeliveries } from '../../delivery/deliverySummary';
import type { DeliveryRecord } from '../../delivery/deliveryTypes';
import { record as deliveryRecord } from '../../testing/deliveryFixtures';
import { CampaignOrchestrator } from '../../campaignDomain/orchestrator/campaignOrchestrator';
import { FakePdfService } from '../../testing/orchestratorHarness';
import { CampaignsController } from './campaignsController';
import { PageSending, failedRecord as failed, pageCampaign, pageHarness, type PageHarness } from '../../testing/campaignsPageHarness';

const AUDIENCE = ['f1@example.com', 'f2@example.com', 'f3@example.com', 'q1@example.com'];

beforeEach(() => freshStorage());
afterEach(() => vi.restoreAllMocks());

function queued(campaignId: string, email: string): DeliveryRecord {
  return deliveryRecord(campaignId, email, { contactId: `contact-${email}`, status: 'queued', attempts: 0, renderedSubject: 'Hi', renderedPlainText: 'Hi' });
}

// A paused campaign whose report (stored) has three failed recipients and one still queued.
async function pausedWithFailures(h: PageHarness): Promise<string> {
  const id = h.controller.create(pageCampaign(AUDIENCE));
  const records = [failed(id, AUDIENCE[0]), failed(id, AUDIENCE[1]), failed(id, AUDIENCE[2]), queued(id, AUDIENCE[3])];
  h.reports.getState().saveReport(id, records, summarizeDeliveries(records));
  h.campaigns.getState().updateCampaignStatus(id, 'paused');
  await h.reports.persist.flush();
  return id;
}

// The application started again over what the first one stored: the reports as a new page loads
// them, a new engine and sending service, and the same notes (the core's journal outlives a page).
async function restarted(h: PageHarness) {
  const reports = createDeliveryReportsStore();
  await reports.persist.whenHydrated();
  const sending = new PageSending();
  const orchestrator = new CampaignOrchestrator({ services: { sending, pdf: new FakePdfService(), clock: h.clock } });
  const controller = new CampaignsController({ ...h.services, reports, sending, orchestrator });
  return { reports, sending, controller };
}

function messagesPerRecipient(...runs: PageSending[]): Record<string, number> {
  const counts: Record<string, number> = {};
  for (const run of runs) for (const address of run.acceptedTo()) counts[address] = (counts[address] ?? 0) + 1;
  return counts;
}

async function until(condition: () => boolean): Promise<void> {
  await vi.waitFor(() => expect(condition()).toBe(true));
}

describe('a quit during a retry', () => {
  it.each([
    { name: '"Retry failed"', retry: (h: PageHarness, id: string) => h.controller.retryAllFailed(id) },
    { name: 'one record\'s Retry', retry: (h: PageHarness, id: string) => h.controller.retryRecord(id, h.report(id).records[0]) },
  ])('$name: the quit waits for the send in flight and stores its record; the resume after the restart sends each recipient once', async ({ retry }) => {
    const h = await pageHarness();
    const id = await pausedWithFailures(h);
    h.sending.hold();
    void retry(h, id);
    await until(() => h.sending.waiting === 1);

    // What the shell calls on a quit (SIGTERM); the server accepts the send in flight meanwhile.
    let settled = false;
    const quit = window.velmoraBeforeQuit!().then(() => (settled = true));
    await new Promise((resolve) => setTimeout(resolve, 10));
    expect(settled).toBe(false);
    h.sending.releaseOne();
    await quit;
    // "Retry failed" stopped before its next record.
    expect(h.sending.calls.map((call) => call.to)).toEqual([AUDIENCE[0]]);

    const after = await restarted(h);
    await after.reports.getState().loadReport(id);
    expect(after.reports.getState().reports[id].records.map((record) => record.status)).toEqual(['sent', 'failed', 'failed', 'queued']);
    await after.controller.requestStart(id);
    expect(messagesPerRecipient(h.sending, after.sending)).toEqual(Object.fromEntries(AUDIENCE.map((address) => [address, 1])));
    // The retry's note of its accepted send was forgotten once its record was stored.
    await until(() => h.notes!.of(id).length === 0);
  });
});

describe('a kill right after a retry was accepted', () => {
  it.each([
    { name: '"Retry failed"', next: (controller: CampaignsController, id: string) => controller.retryAllFailed(id) },
    { name: 'Resume', next: (controller: CampaignsController, id: string) => controller.requestStart(id) },
  ])('the restarted application does not send it again, by $name either', async ({ next }) => {
    const h = await pageHarness();
    const id = await pausedWithFailures(h);
    // From now on no write of the page lands: the process is killed before they complete.
    const writes = vi.spyOn(deliveryReportsStorage, 'commitParts').mockImplementation(() => new Promise(() => undefined));
    await h.controller.retryRecord(id, h.report(id).records[0]);
    expect(h.sending.acceptedTo()).toEqual([AUDIENCE[0]]);
    writes.mockRestore();

    const after = await restarted(h);
    await next(after.controller, id);
    const sends = messagesPerRecipient(h.sending, after.sending);
    expect(sends[AUDIENCE[0]]).toBe(1);
    expect(Object.values(sends).every((count) => count === 1)).toBe(true);
    expect(after.reports.getState().reports[id].records[0].status).toBe('sent');
  });
});
