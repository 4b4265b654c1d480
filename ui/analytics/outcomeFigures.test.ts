// One campaign, one set of figures: every view that shows a campaign's outcomes (card, details
// overview, Recipients and Sender pool tabs, delivery report, analytics panel, Analytics page,
// Sender Health) counts the same table of records the same way. A send in doubt (handed over,
// never confirmed) is neither accepted nor failed on the campaign's views; for the sender's health
// it is a failed attempt, as the sender's own counter has it.

import { describe, expect, it } from 'vitest';
import { senderHealthMetrics } from '../deliverability/health/senderHealth';
import { senderAccount } from '../testing/senderFixtures';
import { campaignAnalytics, senderGroups as analyticsSenderGroups } from '../campaigns/campaignAnalytics/campaignAnalyticsFigures';
import { buildAnalyticsView, providerRows, senderRows } from './analyticsFigures';
import { cardFigures } from '../campaigns/cards/cardFigures';
import { poolSenderGroups, recipientTiles } from '../campaigns/cards/detailFigures';
import { summarizeDeliveries } from '../delivery/deliverySummary';
import { unconfirmedOf } from '../delivery/reportIndexes';
import type { DeliveryRecord, DeliveryReport, DeliveryStatus } from '../delivery/deliveryTypes';
import { normalizeCampaignInput } from '../campaignDomain/normalize';
import { reportSenderGroups } from '../delivery/reportFigures';
import { reportSummaryFigures } from '../delivery/reportSummaryFigures';
import { record } from '../testing/deliveryFixtures';
import { campaignInput } from '../testing/campaignFixtures';
import type { Campaign } from '../campaignDomain/types';

const NOW = new Date('2025-03-02T00:00:00.000Z');
const SENDER = senderAccount({ id: 'acct-1', email: 'ann@acme.test', name: 'Ann', totalDeliveryAttempts: 0, acceptedDeliveries: 0, failedDeliveryAttempts: 0 });

type Row = [DeliveryStatus, number, number] | [DeliveryStatus, number, number, string];

// status, attempts, how many, and the type of the last error
const TABLE: Row[] = [
  ['sent', 1, 2],
  ['sent', 2, 1],
  ['delivered', 1, 1],
  ['replied', 1, 1],
  ['bounced', 1, 1],
  ['failed', 3, 1, 'recipient'],
  ['failed', 1, 2, 'unconfirmed'],
  ['skipped', 0, 1],
  ['queued', 0, 2],
];

function recordsOf(campaignId: string, table: Row[]): DeliveryRecord[] {
  const at = '2025-03-01T10:00:00.000Z';
  return table.flatMap(([status, attempts, count, errorType]) =>
    Array.from({ length: count }, (_, index) => {
      const done = status !== 'queued' && status !== 'skipped';
      return record(campaignId, `${status}-${attempts}-${errorType ?? ''}-${index}@example.com`, {
        status,
        attempts,
        lastError: errorType ? { type: errorType, message: 'The message may have been delivered.', occurredAt: at } : null,
        senderAccountId: SENDER.id,
        senderEmail: SENDER.email,
        senderName: SENDER.name,
        providerId: 'smtp',
        providerLabel: 'SMTP',
        sentAt: done && status !== 'failed' ? at : null,
        failedAt: status === 'failed' ? at : null,
      });
    }),
  );
}

function campaignOf(id: string, records: readonly DeliveryRecord[]): Campaign {
  const input = normalizeCampaignInput(campaignInput({ senderAccountId: SENDER.id, senderEmail: SENDER.email, recipientCount: records.length }), NOW.toISOString());
  return { id, ...input, status: 'paused', createdAt: NOW.toISOString(), updatedAt: NOW.toISOString() };
}

function views(records: DeliveryRecord[]) {
  const campaign = campaignOf('c1', records);
  const summary = summarizeDeliveries(records);
  const report: DeliveryReport = { campaignId: 'c1', records, summary, savedAt: NOW.toISOString() };
  const inDoubt = unconfirmedOf(records);
  const card = cardFigures(summary, inDoubt);
  const reportTiles = Object.fromEntries(reportSummaryFigures(summary, inDoubt));
  const tiles = recipientTiles(records);
  const panel = campaignAnalytics(campaign, report, NOW);
  const view = buildAnalyticsView([campaign], [SENDER], { c1: report }, 'all', NOW.getTime());
  const page = view.summary;
  const pageSender = senderRows([SENDER], records)[0];
  const health = senderHealthMetrics(SENDER, [campaign], { c1: report });
  return {
    card: { accepted: card.sent, failed: card.failed, unconfirmed: card.unconfirmed },
    recipients: { accepted: tiles.accepted, failed: tiles.failed, unconfirmed: tiles.unconfirmed, replied: tiles.replied, pending: tiles.pending },
    senderPoolTab: (({ accepted, failed, replied }) => ({ accepted, failed, replied }))(poolSenderGroups(records)[0]),
    report: {
      accepted: reportTiles.Accepted,
      failed: reportTiles.Failed,
      unconfirmed: reportTiles['May have been delivered'],
      replied: reportTiles.Replied,
      skipped: reportTiles.Skipped,
    },
    reportPool: (({ accepted, failed, attempts }) => ({ accepted, failed, attempts }))(reportSenderGroups(records)[0]),
    panel: { accepted: panel.summary.accepted, failed: panel.summary.failed, replied: panel.summary.replied, replyRate: panel.summary.replyRate },
    panelSender: (({ accepted, failed, replied }) => ({ accepted, failed, replied }))(analyticsSenderGroups(records)[0]),
    page: {
      accepted: page.accepted,
      failed: page.failed,
      unconfirmed: view.unconfirmed,
      bounced: page.bounced,
      replied: page.replied,
      skipped: page.skipped,
      replyRate: page.replyRate,
      acceptanceRate: page.acceptanceRate,
    },
    pageCampaign: (({ processed, accepted, failed }) => ({ processed, accepted, failed }))(view.campaigns[0]),
    pageSender: { attempts: pageSender.attempts, accepted: pageSender.accepted, failed: pageSender.failed },
    pageProvider: (({ attempts, accepted, failed }) => ({ attempts, accepted, failed }))(providerRows(records)[0]),
    health: { attempts: health.attempts, accepted: health.accepted, failed: health.failed, bounced: health.bounced, replied: health.replied, replyRate: health.replyRate },
  };
}

describe('one campaign, one set of figures', () => {
  it('every view counts accepted (a bounce included), failed, in doubt, replied and pending alike; queued recipients are no attempts', () => {
    // 6 accepted (2 + 1 sent, delivered, replied, bounced), 1 failed, 2 in doubt, 1 replied, 1 bounced, 1 skipped, 2 queued.
    expect(views(recordsOf('c1', TABLE))).toEqual({
      card: { accepted: 6, failed: 1, unconfirmed: 2 },
      recipients: { accepted: 6, failed: 1, unconfirmed: 2, replied: 1, pending: 2 },
      senderPoolTab: { accepted: 6, failed: 1, replied: 1 },
      report: { accepted: 6, failed: 1, unconfirmed: 2, replied: 1, skipped: 1 },
      // Attempts of the report's pool summary count each try (3 for the failed one, 2 for a retried send).
      reportPool: { accepted: 6, failed: 1, attempts: 12 },
      panel: { accepted: 6, failed: 1, replied: 1, replyRate: 8.3 },
      panelSender: { accepted: 6, failed: 1, replied: 1 },
      // Accepted of accepted, failed, in doubt and skipped: 6 of 10.
      page: { accepted: 6, failed: 1, unconfirmed: 2, bounced: 1, replied: 1, skipped: 1, replyRate: 17, acceptanceRate: 60 },
      pageCampaign: { processed: 10, accepted: 6, failed: 1 },
      pageSender: { attempts: 9, accepted: 6, failed: 1 },
      pageProvider: { attempts: 9, accepted: 6, failed: 1 },
      health: { attempts: 9, accepted: 6, failed: 3, bounced: 1, replied: 1, replyRate: 17 },
    });
  });

  it('a reply rate of 1 in 300 reads 0.3 %, not 0 %, on every view that shows it', () => {
    const figures = views(recordsOf('c1', [['sent', 1, 299], ['replied', 1, 1]]));
    expect([figures.panel.replyRate, figures.page.replyRate, figures.health.replyRate]).toEqual([0.3, 0.3, 0.3]);
  });
});
