import { describe, expect, it } from 'vitest';
import type { Campaign } from '../../campaignDomain';
import type { DeliveryRecord, DeliveryReport } from '../../delivery';
import { record } from '../../testing/deliveryFixtures';
import { senderAccount } from '../../testing/senderFixtures';
import type { SenderAccount } from '../../senders/types';
import { newWarmupProfile } from '../warmup/warmupPlan';
import { buildSenderHealthReport, pct, senderHealthMetrics, type SenderHealthReport } from './senderHealth';

const NOW = new Date('2025-06-10T12:00:00.000Z');
const ID = 'account-1-abc';

function sender(overrides: Partial<SenderAccount> = {}): SenderAccount {
  return senderAccount({ id: ID, createdAt: NOW.toISOString(), dailyLimit: 50, ...overrides });
}

function campaign(id: string, senderAccountId: string | null, pool?: string[]): Campaign {
  return { id, senderAccountId, senderPoolAccountIds: pool } as unknown as Campaign;
}

function report(campaignId: string, records: DeliveryRecord[]): DeliveryReport {
  return { campaignId, records, summary: {} as DeliveryReport['summary'], savedAt: NOW.toISOString() };
}

// `count` records of the campaign with the status, sent by `by`.
function records(campaignId: string, count: number, status: string, by: string | null = ID, attempts = 1): DeliveryRecord[] {
  return Array.from({ length: count }, (_, index) => record(campaignId, `${status}${index}@example.com`, { status, senderAccountId: by, attempts }));
}

type Expected = Partial<Omit<SenderHealthReport, 'metrics'>> & { metrics?: Partial<SenderHealthReport['metrics']>; statuses?: string[] };
type Case = [name: string, sender: Partial<SenderAccount>, campaigns: Campaign[], reports: DeliveryReport[], expected: Expected];

const cases: Case[] = [
  [
    'verified SMTP sender, no attempts, no campaigns, no profile (warm-up off): capped at 78, healthy',
    {},
    [],
    [],
    {
      score: 78, level: 'healthy', headline: 'Sender is ready for normal campaign use.', readyToSend: true, warmupStage: 'paused', warmupTarget: 0,
      recommendation: 'Warm-up is paused. Enable it when this sender is ready.', metrics: { attempts: 0, acceptanceRate: 100 },
      statuses: ['pass', 'pass', 'pass', 'info', 'pass', 'warning', 'info', 'info'],
    },
  ],
  [
    'a disconnected sender without attempts: 100 - 35 - 20',
    { status: 'disconnected', smtpVerified: false },
    [],
    [],
    { score: 45, level: 'disconnected', headline: 'Sender is disconnected and cannot send.', recommendation: 'This sender account is disconnected.', statuses: ['fail', 'fail', 'pass', 'info', 'pass', 'warning', 'info', 'info'] },
  ],
  [
    'a ready sender with 100 accepted records, 10 of them bounced',
    {},
    [campaign('c1', ID)],
    [report('c1', [...records('c1', 90, 'sent'), ...records('c1', 10, 'bounced')])],
    {
      score: 85, level: 'healthy', recommendation: 'Review recipient quality and suppress invalid addresses before the next campaign.',
      metrics: { attempts: 100, accepted: 100, bounced: 10, bounceRate: 10, acceptanceRate: 100, campaigns: 1 },
    },
  ],
  [
    'store counters higher than the records win',
    { totalDeliveryAttempts: 40, acceptedDeliveries: 30, failedDeliveryAttempts: 10 },
    [campaign('c1', ID)],
    [report('c1', [...records('c1', 3, 'sent'), ...records('c1', 1, 'failed')])],
    { metrics: { attempts: 40, accepted: 30, failed: 10, acceptanceRate: 75, failureRate: 25 } },
  ],
  [
    'attempts are the accepted and failed recipients; records of other senders and unlinked campaigns do not count',
    {},
    [campaign('c1', 'account-other', [ID]), campaign('c2', 'account-other')],
    [report('c1', [...records('c1', 2, 'sent', ID, 0), ...records('c1', 1, 'failed', ID, 3), ...records('c1', 5, 'sent', 'account-other')]), report('c2', records('c2', 4, 'sent'))],
    { metrics: { attempts: 3, accepted: 2, failed: 1, campaigns: 1, acceptanceRate: 67, failureRate: 33 } },
  ],
  [
    'queued recipients of a paused campaign are no attempts; a bounce was accepted first',
    {},
    [campaign('c1', ID)],
    [report('c1', [...records('c1', 44, 'sent'), ...records('c1', 1, 'bounced'), ...records('c1', 160, 'queued', ID, 0)])],
    { metrics: { attempts: 45, accepted: 45, failed: 0, bounced: 1, acceptanceRate: 100, failureRate: 0, bounceRate: 2.2 } },
  ],
  [
    'the counters and the records give one set of figures: acceptance agrees with the failure rate and the score',
    { totalDeliveryAttempts: 307, acceptedDeliveries: 142, failedDeliveryAttempts: 4 },
    [campaign('c1', ID)],
    [report('c1', [...records('c1', 140, 'sent'), ...records('c1', 2, 'replied'), ...records('c1', 4, 'failed'), ...records('c1', 161, 'queued', ID, 0)])],
    { metrics: { attempts: 146, accepted: 142, failed: 4, replied: 2, acceptanceRate: 97, failureRate: 2.7, replyRate: 1.4 } },
  ],
  [
    'a daily limit of 0 with nothing sent: quota 0',
    { dailyLimit: 0 },
    [],
    [],
    { quotaUsedPercent: 0, readyToSend: false, level: 'needs-attention', recommendation: 'This sender has reached its daily sending limit.' },
  ],
  [
    'a streak of 3: the failure streak fails, 24 points (and 12 for the high warm-up risk), and the recommendation',
    { totalDeliveryAttempts: 100, acceptedDeliveries: 97, failedDeliveryAttempts: 3, consecutiveFailures: 3, lastFailureReason: '550 mailbox full' },
    [],
    [],
    { score: 62, level: 'warning', recommendation: 'Resolve the active delivery-failure streak and send a test message before resuming campaigns.', statuses: ['pass', 'pass', 'pass', 'pass', 'fail', 'warning', 'info', 'info'] },
  ],
  [
    'quota at 80 %: a warning and the quota recommendation',
    { sentToday: 40, totalDeliveryAttempts: 100, acceptedDeliveries: 100 },
    [],
    [],
    { quotaUsedPercent: 80, score: 94, recommendation: 'Use the remaining quota carefully or move additional volume to another healthy sender.' },
  ],
];

describe('buildSenderHealthReport', () => {
  it.each(cases)('%s', (_name, changes, campaigns, reports, expected) => {
    const reportsById = Object.fromEntries(reports.map((entry) => [entry.campaignId, entry]));
    const result = buildSenderHealthReport(sender(changes), campaigns, reportsById, undefined, NOW);
    const { metrics, statuses, ...fields } = expected;
    expect(result).toMatchObject(fields);
    if (metrics) expect(result.metrics).toMatchObject(metrics);
    if (statuses) expect(result.diagnostics.map((entry) => entry.status)).toEqual(statuses);
    expect(result.diagnostics.map((entry) => entry.id)).toEqual(['connection', 'authentication', 'quota', 'acceptance', 'failures', 'warmup', 'mailbox-sync', 'campaigns']);
  });

  it('diagnostic texts of an SMTP sender with mailbox sync on and a sync error', () => {
    const result = buildSenderHealthReport(
      sender({ imapEnabled: true, lastMailboxSyncError: 'IMAP login failed.', lastMailboxSyncAt: 'garbage', sentToday: 1200, dailyLimit: 5000, consecutiveFailures: 1 }),
      [campaign('c1', ID)],
      { c1: report('c1', [...records('c1', 1, 'bounced'), ...records('c1', 2, 'replied')]) },
      undefined,
      NOW,
    );
    const byId = Object.fromEntries(result.diagnostics.map((entry) => [entry.id, entry]));
    expect(byId.authentication).toMatchObject({ label: 'SMTP verification', value: 'Verified' });
    expect(byId.quota).toMatchObject({ value: `${(1200).toLocaleString()} / ${(5000).toLocaleString()}`, message: 'Daily usage is within the configured sender limit.' });
    expect(byId.acceptance).toMatchObject({ value: '100%', message: '3 of 3 attempts were accepted.' });
    expect(byId.failures).toMatchObject({ status: 'warning', value: '1', message: 'Review the latest provider error before increasing volume.' });
    expect(byId['mailbox-sync']).toMatchObject({ status: 'warning', value: 'Unknown', message: 'IMAP login failed.' });
    expect(byId.campaigns).toMatchObject({ value: '1 campaigns', message: '1 bounced and 2 replied delivery records are linked to this sender.' });
  });

  it('uses the stored warm-up profile when there is one, else a stand-in from the sender', () => {
    const account = sender({ warmupEnabled: true, sentToday: 2, createdAt: new Date(NOW.getTime() - 20 * 86_400_000).toISOString() });
    const standIn = buildSenderHealthReport(account, [], {}, undefined, NOW);
    expect(standIn).toMatchObject({ warmupStage: 'established', warmupTarget: 48 });
    const stored = { ...newWarmupProfile(account, NOW), enabled: true };
    const planned = buildSenderHealthReport(account, [], {}, stored, NOW);
    expect(planned).toMatchObject({ warmupStage: 'cold', warmupTarget: 4 });
    expect(planned.diagnostics.find((entry) => entry.id === 'warmup')?.value).toBe('cold · 4/day');
  });

  it('an OAuth sender is judged on its authorization', () => {
    const result = buildSenderHealthReport(sender({ connectionMethod: 'oauth', provider: 'gmail', oauthConnected: false, status: 'disconnected' }), [], {}, undefined, NOW);
    expect(result.diagnostics[1]).toMatchObject({ label: 'OAuth authorization', status: 'fail', value: 'Disconnected' });
  });
});

describe('metrics', () => {
  it.each([
    [1, 3, 33],
    [2, 3, 67],
    [5, 0, 0],
    [7, 5, 100],
    [-1, 5, 0],
  ])('pct(%s, %s) = %s', (a, b, expected) => expect(pct(a, b)).toBe(expected));

  it('reply rate over accepted records; rates 0 without accepted ones', () => {
    const metrics = senderHealthMetrics(sender(), [campaign('c1', ID)], { c1: report('c1', [...records('c1', 3, 'replied'), ...records('c1', 1, 'sent')]) });
    expect(metrics).toMatchObject({ replied: 3, replyRate: 75 });
    expect(senderHealthMetrics(sender(), [campaign('c1', ID)], { c1: report('c1', records('c1', 2, 'failed')) })).toMatchObject({ bounceRate: 0, replyRate: 0, failureRate: 100 });
  });
});
