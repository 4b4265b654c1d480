// The senders' daily counters catch up with the delivery reports, so a counter that fell behind
// in a crash cannot let a run overrun the daily limit.

import { beforeEach, describe, expect, it } from 'vitest';
import { freshStorage } from '../../testing/storage';
import { summarizeDeliveries } from '../../delivery/deliverySummary';
import type { DeliveryRecord } from '../../delivery/deliveryTypes';
import { record as deliveryRecord } from '../../testing/deliveryFixtures';
import { pageCampaign, pageHarness, pageSender } from '../../testing/campaignsPageHarness';

beforeEach(() => freshStorage());

const YESTERDAY = new Date(Date.now() - 36 * 3600 * 1000).toISOString();

function sentBy(campaignId: string, index: number, senderAccountId: string, sentAt: string, status = 'sent'): DeliveryRecord {
  return deliveryRecord(campaignId, `old${index}@example.com`, { status, attempts: 1, sentAt, senderAccountId });
}

describe('the sent-today counter follows the reports', () => {
  it('is raised to the sends the reports show for today and never lowered', async () => {
    const h = await pageHarness({ senders: [pageSender('a', { dailyLimit: 200, sentToday: 150 }), pageSender('b', { sentToday: 9 })] });
    const now = new Date().toISOString();
    const records = [
      ...Array.from({ length: 185 }, (_, index) => sentBy('earlier', index, 'a', now)),
      // A bounce after the send still counts; yesterday's sends and unsent records do not.
      ...Array.from({ length: 5 }, (_, index) => sentBy('earlier', 185 + index, 'a', now, 'bounced')),
      ...Array.from({ length: 30 }, (_, index) => sentBy('earlier', 190 + index, 'a', YESTERDAY)),
      deliveryRecord('earlier', 'queued@example.com', { senderAccountId: 'a' }),
      ...Array.from({ length: 3 }, (_, index) => sentBy('other', index, 'b', now)),
    ];
    const byCampaign = (id: string) => records.filter((record) => record.campaignId === id);
    for (const id of ['earlier', 'other']) h.reports.getState().saveReport(id, byCampaign(id), summarizeDeliveries(byCampaign(id)));

    h.controller.repairSentToday();
    expect([h.account('a')?.sentToday, h.account('b')?.sentToday]).toEqual([190, 9]);
    h.senders.setState({ accounts: h.senders.getState().accounts.map((account) => (account.id === 'a' ? { ...account, sentToday: 150 } : account)) });

    // A new campaign of 20 recipients: the stored counter says 50 sends are left, the reports 10.
    const id = h.controller.create(pageCampaign(Array.from({ length: 20 }, (_, index) => `new${index}@example.com`)));
    await h.controller.requestStart(id);
    expect(h.account('a')?.sentToday).toBeLessThanOrEqual(200);
    expect(h.sending.acceptedTo().length).toBeLessThanOrEqual(10);
    expect(h.account('b')?.sentToday).toBe(9);
  });
});
