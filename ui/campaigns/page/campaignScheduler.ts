// Starts scheduled campaigns whose time has come: a look when it starts, every 15 s, and again
// whenever a store it watches changes (the owner calls `look`).

import type { RunnerJob } from '../../campaignDomain/runnerTypes';
import type { Campaign } from '../../campaignDomain/types';
import { systemTimers, type PageTimers } from './timers';

export const SCHEDULER_INTERVAL_MS = 15_000;

// The campaigns due to start at `now`: scheduled, with a schedule that parses and is not later
// than now, not running, and whose runner job is neither running nor starting. The schedule is an
// instant, so time zones play no part.
// Scheduled, with a schedule that parses and is not later than `now`.
export function isDue(campaign: Pick<Campaign, 'status' | 'scheduledAt'>, now: number): boolean {
  if (campaign.status !== 'scheduled' || !campaign.scheduledAt) return false;
  const due = Date.parse(campaign.scheduledAt);
  return !Number.isNaN(due) && due <= now;
}

export function dueCampaigns(
  campaigns: readonly Campaign[],
  jobs: Readonly<Record<string, RunnerJob>>,
  isRunning: (campaignId: string) => boolean,
  now: number,
): Campaign[] {
  return campaigns.filter((campaign) => {
    if (!isDue(campaign, now) || isRunning(campaign.id)) return false;
    const job = Object.hasOwn(jobs, campaign.id) ? jobs[campaign.id] : undefined;
    return !(job && (job.status === 'running' || job.status === 'starting'));
  });
}

export interface CampaignSchedulerOptions {
  // One look over the campaigns; given the current time.
  look: (now: number) => void;
  timers?: PageTimers;
  intervalMs?: number;
}

export class CampaignScheduler {
  private handle: unknown = null;
  private readonly timers: PageTimers;

  constructor(private readonly options: CampaignSchedulerOptions) {
    this.timers = options.timers ?? systemTimers;
  }

  get started(): boolean {
    return this.handle !== null;
  }

  start(): void {
    if (this.handle !== null) return;
    this.handle = this.timers.setInterval(() => this.look(), this.options.intervalMs ?? SCHEDULER_INTERVAL_MS);
    this.look();
  }

  // A look now; nothing while the scheduler is stopped.
  look(): void {
    if (this.handle === null) return;
    this.options.look(this.timers.now());
  }

  stop(): void {
    if (this.handle === null) return;
    this.timers.clearInterval(this.handle);
    this.handle = null;
  }
}
