// Figures of the runner dialogs: job classes, rates, estimates, the job list and the recipient
// feed. Rates and estimates are taken at `now`.

import type { Campaign } from '../../campaignDomain/types';
import type { DeliveryRecord, DeliveryReport } from '../../delivery/deliveryTypes';
import type { RunnerJob, RunnerJobStatus, RunnerSettings } from '../../campaignDomain/runnerTypes';
import { parseTime } from '../report';

export const FEED_SIZE = 12;

export function isLiveJob(job: RunnerJob): boolean {
  return job.status === 'starting' || job.status === 'running' || job.status === 'paused' || job.status === 'interrupted';
}

export function isRunningJob(job: RunnerJob): boolean {
  return job.status === 'starting' || job.status === 'running';
}

export function isPausedJob(job: RunnerJob): boolean {
  return job.status === 'paused' || job.status === 'interrupted';
}

// Processed recipients per second since the job was last resumed (else started); 0 without time.
export function jobRate(job: RunnerJob, now: number): number {
  const since = parseTime(job.resumedAt) ?? parseTime(job.startedAt);
  if (since === null) return 0;
  const seconds = (now - since) / 1000;
  if (!(seconds > 0)) return 0;
  return job.processedRecipients / seconds;
}

// "—" for no finite positive value; "{n} sec" below a minute; else "{m}m {s}s" or "{m} min".
export function formatRunnerDuration(seconds: number): string {
  if (!Number.isFinite(seconds) || seconds <= 0) return '—';
  const whole = Math.round(seconds);
  if (whole < 60) return `${whole} sec`;
  const minutes = Math.floor(whole / 60);
  const rest = whole % 60;
  return rest === 0 ? `${minutes} min` : `${minutes}m ${rest}s`;
}

export function formatRate(rate: number): string {
  return `${rate.toFixed(2)}/sec`;
}

export interface MonitorFigures {
  running: number;
  paused: number;
  queued: number;
  processed: number;
  speed: number; // 0 when idle
  queueEtaSeconds: number;
  failedLive: number;
}

export function monitorFigures(jobs: readonly RunnerJob[], now: number): MonitorFigures {
  const live = jobs.filter(isLiveJob);
  const rates = live.filter(isRunningJob).map((job) => jobRate(job, now)).filter((rate) => rate > 0);
  const speed = rates.length === 0 ? 0 : rates.reduce((sum, rate) => sum + rate, 0) / rates.length;
  const queued = live.reduce((sum, job) => sum + job.remainingRecipients, 0);
  return {
    running: live.filter(isRunningJob).length,
    paused: live.filter(isPausedJob).length,
    queued,
    processed: live.reduce((sum, job) => sum + job.processedRecipients, 0),
    speed,
    queueEtaSeconds: speed > 0 ? queued / speed : 0,
    failedLive: live.reduce((sum, job) => sum + job.failedRecipients, 0),
  };
}

export type MonitorTab = 'live' | 'history';

// The jobs of a tab, newest update first.
export function jobsOfTab(jobs: Record<string, RunnerJob>, tab: MonitorTab): RunnerJob[] {
  const list = Object.values(jobs).filter((job) => tab === 'history' || isLiveJob(job));
  return list.sort((a, b) => (parseTime(b.updatedAt) ?? 0) - (parseTime(a.updatedAt) ?? 0));
}

export interface JobButtons {
  pause: boolean;
  resume: boolean;
  report: boolean;
}

// Buttons of a job card; none when the campaign no longer exists.
export function jobButtons(job: RunnerJob, campaign: Campaign | undefined, hasReport: boolean): JobButtons {
  if (!campaign) return { pause: false, resume: false, report: false };
  return {
    pause: isRunningJob(job),
    resume: (isPausedJob(job) || campaign.status === 'paused') && job.remainingRecipients > 0,
    report: hasReport,
  };
}

export function acceptedOfReport(report: DeliveryReport | undefined): number {
  if (!report) return 0;
  return report.summary.sent + report.summary.delivered + report.summary.replied;
}

export function jobNote(job: RunnerJob): string | null {
  if (job.message) return job.message;
  if (job.pauseReason) return `Paused because of ${job.pauseReason}.`;
  return null;
}

export function policyLine(settings: RunnerSettings): string {
  return `${settings.concurrentSends} concurrent · ${settings.delaySeconds}s between batches · ${settings.maxAttempts} attempts · sender pool ${
    settings.enableSenderPool ? 'enabled' : 'campaign controlled'
  }`;
}

export interface FeedEntry {
  record: DeliveryRecord;
  campaignName: string;
}

// The records of all reports with the newest updates, at most twelve.
export function recipientFeed(reports: Record<string, DeliveryReport>, campaigns: readonly Campaign[]): FeedEntry[] {
  const names = new Map(campaigns.map((campaign) => [campaign.id, campaign.name]));
  const entries: { entry: FeedEntry; time: number }[] = [];
  for (const [campaignId, report] of Object.entries(reports)) {
    for (const record of report.records) {
      entries.push({ entry: { record, campaignName: names.get(campaignId) ?? 'Campaign' }, time: parseTime(record.updatedAt) ?? 0 });
    }
  }
  entries.sort((a, b) => b.time - a.time);
  return entries.slice(0, FEED_SIZE).map(({ entry }) => entry);
}

export function statusIconKind(status: RunnerJobStatus): 'failure' | 'running' | 'paused' | 'done' {
  if (status === 'failed') return 'failure';
  if (status === 'starting' || status === 'running') return 'running';
  if (status === 'paused' || status === 'interrupted') return 'paused';
  return 'done';
}

// The estimate line of the settings dialog for a typed concurrency and delay.
export function batchEstimate(concurrentSends: number, delaySeconds: number): string {
  const concurrency = Math.max(1, Number.isFinite(concurrentSends) ? concurrentSends : 1);
  const batches = Math.ceil(100 / concurrency);
  return `A 100-recipient campaign will run in about ${batches} batch(es) at ${concurrency} concurrent send(s), with ${delaySeconds}s between batches. Provider response time and throttling are additional.`;
}
