// What the campaign card shows besides the record itself: status labels, the action menu, the
// schedule box, the progress block and the estimate of the time left.

import type { Campaign, CampaignStatus } from '../../campaignDomain/types';
import type { DeliverySummary } from '../../delivery/deliveryTypes';
import { outcomesOfSummary } from '../../delivery/outcomeCounts';

export const CAMPAIGN_STATUS_LABELS: Record<CampaignStatus, string> = {
  draft: 'Draft',
  scheduled: 'Scheduled',
  active: 'Active',
  paused: 'Paused',
  completed: 'Completed',
};

export type CardAction =
  | 'view-details'
  | 'view-report'
  | 'edit'
  | 'duplicate'
  | 'send-now'
  | 'pause'
  | 'resume'
  | 'mark-completed'
  | 'delete';

export interface CardMenuEntry {
  action: CardAction;
  label: string;
  danger?: boolean;
}

// The menu entries that apply to a campaign, in menu order.
export function cardMenuEntries(status: CampaignStatus, hasDeliveryReport: boolean): CardMenuEntry[] {
  const entries: CardMenuEntry[] = [{ action: 'view-details', label: 'View campaign details' }];
  if (hasDeliveryReport) entries.push({ action: 'view-report', label: 'View delivery report' });
  entries.push({ action: 'edit', label: 'Edit campaign' }, { action: 'duplicate', label: 'Duplicate' });
  if (status === 'draft' || status === 'scheduled') entries.push({ action: 'send-now', label: 'Send now' });
  if (status === 'active') entries.push({ action: 'pause', label: 'Pause' });
  if (status === 'paused') entries.push({ action: 'resume', label: 'Resume' });
  if (status !== 'completed') entries.push({ action: 'mark-completed', label: 'Mark completed' });
  entries.push({ action: 'delete', label: 'Delete', danger: true });
  return entries;
}

// The status a menu action asks the page for, or null for the other actions.
export function statusOfAction(action: CardAction): 'active' | 'paused' | 'completed' | null {
  switch (action) {
    case 'send-now':
    case 'resume':
      return 'active';
    case 'pause':
      return 'paused';
    case 'mark-completed':
      return 'completed';
    default:
      return null;
  }
}

// How fast a campaign goes: the run's own rate (recipients a second, 0 while it has none) and the
// runner's pacing (batches of `concurrentSends` with `delaySeconds` between them).
export interface CardPace {
  rate: number;
  concurrentSends: number;
  delaySeconds: number;
}

function nonNegative(value: number): number {
  return Number.isFinite(value) ? Math.max(0, value) : 0;
}

// The time left for `remaining` recipients: at the run's rate once it has one, else by the pacing.
export function cardEta(remaining: number, pace: CardPace): string {
  if (remaining <= 1) return 'Less than a minute';
  const rate = nonNegative(pace.rate);
  const batches = Math.ceil(remaining / Math.max(1, Math.floor(nonNegative(pace.concurrentSends))));
  const seconds = rate > 0 ? remaining / rate : Math.max(0, batches - 1) * nonNegative(pace.delaySeconds);
  if (seconds < 60) return `${Math.max(1, Math.ceil(seconds))} sec`;
  const minutes = Math.ceil(seconds / 60);
  if (minutes < 60) return `${minutes} min`;
  const hours = Math.floor(minutes / 60);
  const rest = minutes % 60;
  return rest === 0 ? `${hours} hr` : `${hours} hr ${rest} min`;
}

export type ScheduleState = 'none' | 'upcoming' | 'reached';

// A scheduled campaign with a time is upcoming until the time is no longer later than now.
export function scheduleState(campaign: Pick<Campaign, 'status' | 'scheduledAt'>, now: number): ScheduleState {
  if (campaign.status !== 'scheduled' || !campaign.scheduledAt) return 'none';
  const time = Date.parse(campaign.scheduledAt);
  if (!Number.isFinite(time)) return 'none';
  return time > now ? 'upcoming' : 'reached';
}

export function progressTitle(status: CampaignStatus, isRunning: boolean, summary: DeliverySummary): string {
  if (isRunning) return 'Sending campaign';
  if (status === 'paused') return summary.remaining > 0 ? 'Paused safely — ready to resume' : 'Campaign paused after processing';
  return 'Delivery progress';
}

// "Sent" on the campaign views: everything the provider took, bounces included.
export function sentFigure(summary: DeliverySummary): number {
  return outcomesOfSummary(summary, null).accepted;
}

export interface ProgressFigures {
  sent: number;
  failed: number;
  // Handed over and never confirmed: "May have been delivered", shown only when there are some.
  unconfirmed: number;
  remaining: number;
}

// The counts of the progress block, from the summary and the number of its failed records that
// are in doubt (none when not known).
export function cardFigures(summary: DeliverySummary, unconfirmed: number | null | undefined): ProgressFigures {
  const outcomes = outcomesOfSummary(summary, unconfirmed ?? null);
  return { sent: outcomes.accepted, failed: outcomes.failed, unconfirmed: outcomes.unconfirmed, remaining: summary.remaining };
}

export const UNCONFIRMED_LABEL = 'May have been delivered';

// The progress block's counts in order, as label and number.
export function progressCounts(figures: ProgressFigures): [string, number][] {
  const counts: [string, number][] = [
    ['Sent', figures.sent],
    ['Failed', figures.failed],
  ];
  if (figures.unconfirmed > 0) counts.push([UNCONFIRMED_LABEL, figures.unconfirmed]);
  counts.push(['Remaining', figures.remaining]);
  return counts;
}

// Number of configured senders: the pool ids (at least 1) in pool mode, else 1.
export function configuredSenderCount(campaign: Pick<Campaign, 'sendingMode' | 'senderPoolAccountIds'>): number {
  return campaign.sendingMode === 'pool' ? Math.max(1, campaign.senderPoolAccountIds.length) : 1;
}
