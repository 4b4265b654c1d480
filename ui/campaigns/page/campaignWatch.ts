// While the application runs: the campaign check of the active campaigns, the runs a closed
// application left, the scheduler's starts of due campaigns and the mailbox-sync loop.

import { takeOverNotedSends } from '../../delivery/acceptedSends';
import { dueCampaigns, CampaignScheduler } from './campaignScheduler';
import type { CampaignsContext } from './campaignsContext';
import { MailboxSyncLoop } from './mailboxSyncLoop';
import { withId, withoutId } from './pageState';
import type { StartRequests } from './startRequests';

export class CampaignWatch {
  private interruptedChecked = false;

  constructor(
    private readonly context: CampaignsContext,
    private readonly starts: StartRequests,
  ) {}

  private get services() {
    return this.context.services;
  }

  private get state() {
    return this.context.state;
  }

  private get timers() {
    return this.context.timers;
  }

  // Once per application start: jobs left running by a closed application are marked
  // interrupted, and their campaigns, once loaded, are paused.
  async markInterruptedRuns(): Promise<void> {
    if (this.interruptedChecked) return;
    this.interruptedChecked = true;
    const interrupted = this.services.runner.getState().markInterruptedJobs();
    if (interrupted.length === 0) return;
    await this.services.campaigns.persist?.whenHydrated();
    const campaigns = this.services.campaigns.getState();
    for (const id of interrupted) {
      if (this.context.owners.isRunning(id)) continue;
      if (campaigns.campaigns.find((campaign) => campaign.id === id)?.status === 'active') campaigns.updateCampaignStatus(id, 'paused');
    }
    // The report of an interrupted run shows the sends it noted but had not stored yet.
    const { notes } = this.services;
    if (!notes) return;
    await this.services.reports.persist?.whenHydrated();
    for (const id of interrupted) {
      if (!this.context.owners.isRunning(id)) await takeOverNotedSends(id, notes, this.services.reports);
    }
  }

  // Every active campaign that fails its check is stopped and paused; its card shows the issue.
  enforceChecks(): void {
    const accounts = this.services.senders.getState().accounts;
    for (const campaign of this.services.campaigns.getState().campaigns) {
      if (campaign.status !== 'active') continue;
      if (this.context.check(campaign, accounts).valid) continue;
      this.services.orchestrator.cancelCampaign(campaign.id);
      this.services.campaigns.getState().updateCampaignStatus(campaign.id, 'paused');
    }
  }

  private lookForDueCampaigns(now: number): void {
    const campaigns = this.services.campaigns.getState().campaigns;
    const jobs = this.services.runner.getState().jobs;
    for (const campaign of dueCampaigns(campaigns, jobs, (id) => this.context.owners.isRunning(id), now)) void this.starts.requestStart(campaign.id, 'scheduler');
  }

  // Starts the campaign check, the scheduler and the mailbox-sync loop; returns the function that
  // stops them when the page closes.
  attach(): () => void {
    void this.markInterruptedRuns();
    const scheduler = new CampaignScheduler({ look: (now) => this.lookForDueCampaigns(now), timers: this.timers });
    const loop = new MailboxSyncLoop({
      accounts: () => this.services.senders.getState().accounts,
      syncAccount: (account, limit) => this.services.syncAccount(account, limit),
      syncing: {
        has: (id) => this.state.getState().syncingSenderIds.includes(id),
        add: (id) => this.state.setState((state) => ({ syncingSenderIds: withId(state.syncingSenderIds, id) })),
        remove: (id) => this.state.setState((state) => ({ syncingSenderIds: withoutId(state.syncingSenderIds, id) })),
      },
      log: this.services.log,
      timers: this.timers,
    });
    const recheck = () => {
      this.enforceChecks();
      scheduler.look();
    };
    const unsubscribes = [
      this.services.campaigns.subscribe((state, previous) => {
        if (state.campaigns !== previous.campaigns) recheck();
      }),
      this.services.templates.subscribe((state, previous) => {
        if (state.templates !== previous.templates) recheck();
      }),
      this.services.senders.subscribe((state, previous) => {
        if (state.accounts !== previous.accounts) recheck();
      }),
      this.services.runner.subscribe((state, previous) => {
        if (state.jobs !== previous.jobs) scheduler.look();
      }),
      this.state.subscribe((state, previous) => {
        if (state.runningIds !== previous.runningIds) scheduler.look();
      }),
    ];
    this.enforceChecks();
    scheduler.start();
    loop.start();
    return () => {
      for (const unsubscribe of unsubscribes) unsubscribe();
      scheduler.stop();
      loop.stop();
    };
  }
}
