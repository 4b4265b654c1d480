// A campaign's run: started with the senders that passed the preflight and the records it resumes
// from, its callbacks into the stores while it sends, and the handling of its result.

import type { SenderAccount } from '../../senders';
import type { DeliveryRecord } from '../../delivery/deliveryTypes';
import { RunSaves } from '../../delivery/runSaves';
import { outcomesOfSummary } from '../../delivery/outcomeCounts';
import { unconfirmedOf } from '../../delivery/reportIndexes';
import { storagePauseMessage, type ExecutionResult } from '../../campaignDomain/orchestrator/orchestratorTypes';
import type { Campaign } from '../../campaignDomain/types';
import { senderOf, sentRecipientsOf, templateOf } from './campaignCheck';
import type { CampaignsContext } from './campaignsContext';
import { partialSendAlert } from './campaignsView';
import { withId, withoutId } from './pageState';
import { audienceContacts, reportResumes, resumeRecordsFor, runShowsSends } from './runAudience';
import { RUN_MESSAGES, errorMessage } from './runMessages';

export class CampaignRuns {
  constructor(private readonly context: CampaignsContext) {}

  private get services() {
    return this.context.services;
  }

  private campaign(id: string): Campaign | undefined {
    return this.context.campaign(id);
  }

  // Starts the campaign's run with the ready senders, once no run or retry owns its records and it
  // passes its check; settles when the run ended and its result was handled (at once when it
  // cannot start). A campaign that sent before resumes from its stored report, unless `gapChoice`
  // is "start-over".
  start(campaignId: string, readyAccounts: readonly SenderAccount[], gapChoice?: 'send' | 'start-over'): Promise<void> {
    if (!this.context.owners.recordsFree(campaignId)) return Promise.resolve();
    const campaign = this.campaign(campaignId);
    if (!campaign) return Promise.resolve();
    const accounts = this.context.currentAccounts();
    const validation = this.context.check(campaign, accounts);
    if (!validation.valid) {
      this.context.showCannotStart(campaign, validation.message ?? RUN_MESSAGES.cannotActivate);
      return Promise.resolve();
    }
    const template = templateOf(campaign, this.services.templates.getState().templates);
    const sender = senderOf(campaign, accounts);
    if (!template || !sender) return Promise.resolve();
    const byId = new Map(accounts.map((account) => [account.id, account]));
    // The accounts as they are now (their counters moved on while the preflight ran).
    const pool = readyAccounts.map((account) => byId.get(account.id)).filter((account): account is SenderAccount => account !== undefined);

    const { orchestrator } = this.services;
    const contacts = this.services.contacts.getState().contacts;
    const reportsState = this.services.reports.getState();
    const stored = Object.hasOwn(reportsState.reports, campaignId) ? reportsState.reports[campaignId] : undefined;
    let resumeRecords: DeliveryRecord[] | undefined;
    const sentBefore = reportResumes(stored) || runShowsSends(this.services.runner.getState().jobs[campaignId]);
    if (sentBefore && gapChoice !== 'start-over') {
      resumeRecords = resumeRecordsFor(stored?.records ?? [], contacts, new Date(this.context.timers.now()));
    } else {
      if (stored) reportsState.deleteReport(campaignId);
      orchestrator.resetCampaign(campaignId);
    }

    const settings = this.services.runner.getState().settings;
    const audience = audienceContacts(campaign, contacts);
    const accountIds = pool.map((account) => account.id);
    const { notes } = this.services;
    const saving = new RunSaves(
      this.services.reports.persist,
      (record) => {
        if (this.campaign(campaignId)) this.services.reports.getState().updateRecord(campaignId, record);
      },
      notes && { campaignId, notes },
      // An accepted send that could be neither noted nor stored: nothing sent from now on could be
      // recorded either, so the run stops before its next send.
      (reason) => orchestrator.cancelCampaign(campaignId, { reason: 'storage', message: storagePauseMessage(reason) }),
    );
    const finished = this.run(campaign, accountIds, () =>
      orchestrator.executeCampaign({
        campaign,
        contacts: audience,
        template,
        sender,
        senderPool: pool,
        rotationStrategy: campaign.senderRotationStrategy ?? 'round-robin',
        failoverEnabled: campaign.senderFailoverEnabled ?? true,
        maxAttempts: settings.maxAttempts,
        concurrentSends: settings.concurrentSends,
        stopOnAuthenticationError: settings.stopOnAuthenticationError,
        stopOnRateLimit: settings.stopOnRateLimit,
        sendDelayMs: settings.delaySeconds * 1000,
        failOnUnresolvedTags: false,
        resumeRecords,
        reportExpected: resumeRecords !== undefined,
        unaccountedRecipients: gapChoice === 'send' ? 'send' : 'stop',
        handOverRun: notes ? saving.run : undefined,
        onDeliverySent: (record) => {
          // Noted at once, not only with its batch: a crash or quit before the batch ends must not
          // send it again. The delivery ends (and frees its place for the next send) once the
          // send is noted; its record reaches the report with the next progress save.
          const stored = this.campaign(campaignId) ? saving.accepted(record) : undefined;
          const accountId = record.senderAccountId ?? campaign.senderAccountId;
          if (accountId) {
            const senders = this.services.senders.getState();
            senders.incrementSentToday(accountId, 1);
            senders.recordDeliveryAccepted(accountId);
          }
          return stored;
        },
        onDeliveryAttemptFailed: (failure) => {
          saving.failed(failure);
          this.services.senders.getState().recordDeliveryFailure(failure.sender.id, failure.message);
        },
        onProgress: async (records, summary) => {
          // A campaign deleted meanwhile gets no report.
          if (!this.campaign(campaignId)) return;
          this.services.reports.getState().saveReport(campaignId, records, summary);
          this.services.runner.getState().updateJobProgress(campaignId, {
            total: summary.total,
            processed: summary.processed,
            sent: sentRecipientsOf(summary),
            failed: summary.failed,
            skipped: summary.skipped,
            remaining: summary.remaining,
            progress: summary.progress,
          });
          // A send that may have been delivered without being accepted is stored before the run
          // goes on (a crash then repeats at most the sends going on); the rest of the save goes on
          // meanwhile. A failed save is already reported by the store.
          await saving.progressSaved(records);
        },
      }),
    );
    // Once the run's records are all stored, its notes are no longer needed.
    return finished.then(() => saving.ended());
  }

  private run(campaign: Campaign, accountIds: string[], execute: () => Promise<ExecutionResult>): Promise<void> {
    const campaignId = campaign.id;
    const { runner, campaigns } = this.services;
    let settle: () => void = () => {};
    const finished = new Promise<void>((resolve) => {
      settle = resolve;
    });
    this.context.owners.beginRun(campaignId, finished);
    this.context.state.setState((state) => ({ runningIds: withId(state.runningIds, campaignId) }));
    runner.getState().startJob(campaignId, campaign.recipientCount);
    campaigns.getState().updateCampaignStatus(campaignId, 'active');

    void (async () => {
      try {
        let result: ExecutionResult;
        try {
          result = await execute();
        } catch (error) {
          this.handleRejection(campaign, error);
          return;
        }
        this.handleResult(campaign, result, accountIds);
      } finally {
        this.context.owners.endRun(campaignId);
        this.context.state.setState((state) => ({ runningIds: withoutId(state.runningIds, campaignId) }));
        settle();
      }
    })();
    return finished;
  }

  private saveRunRecords(campaignId: string, onlyWhenAny: boolean): void {
    if (!this.campaign(campaignId)) return;
    const { orchestrator } = this.services;
    const records = orchestrator.getCampaignDeliveries(campaignId);
    if (onlyWhenAny && records.length === 0) return;
    this.services.reports.getState().saveReport(campaignId, records, orchestrator.getCampaignSummary(campaignId));
  }

  private handleResult(campaign: Campaign, result: ExecutionResult, accountIds: string[]): void {
    const campaignId = campaign.id;
    const runner = this.services.runner.getState();
    const setStatus = (status: Campaign['status']) => this.services.campaigns.getState().updateCampaignStatus(campaignId, status);
    if (result.pauseReason === 'report-incomplete') {
      // Nothing was sent and the stored report stays as it is until the user decides.
      const message = result.pauseMessage ?? '';
      runner.pauseJob(campaignId, 'report-incomplete', message);
      setStatus('paused');
      const current = this.campaign(campaignId) ?? campaign;
      this.context.setNotice({ kind: 'report-gap', campaignId, campaignName: current.name, message, unaccounted: result.unaccountedRecipients ?? 0, accountIds });
      return;
    }
    this.saveRunRecords(campaignId, false);
    switch (result.status) {
      case 'cancelled': {
        const reason = result.pauseReason ?? 'user';
        runner.pauseJob(campaignId, reason, result.pauseMessage ?? RUN_MESSAGES.pausedSafely);
        setStatus('paused');
        // The run paused itself: the dialog says so, with why.
        if (reason !== 'user' && result.pauseMessage) this.context.showCannotStart(this.campaign(campaignId) ?? campaign, result.pauseMessage, true);
        break;
      }
      case 'failed':
        runner.failJob(campaignId, RUN_MESSAGES.failedJob);
        setStatus('paused');
        this.context.showCannotStart(this.campaign(campaignId) ?? campaign, RUN_MESSAGES.failedDialog);
        break;
      default:
        runner.completeJob(campaignId, result.status === 'partially-sent' ? RUN_MESSAGES.partial : RUN_MESSAGES.completed);
        setStatus('completed');
        if (result.status === 'partially-sent') {
          // The whole campaign, as its card shows it (from the report's head, just saved), not only
          // this run's sends.
          const { summaries } = this.services.reports.getState();
          const head = Object.hasOwn(summaries, campaignId) ? summaries[campaignId] : null;
          const outcomes = head
            ? outcomesOfSummary(head.summary, head.unconfirmed)
            : outcomesOfSummary(result.summary, unconfirmedOf(this.services.orchestrator.getCampaignDeliveries(campaignId)));
          this.services.alert(partialSendAlert(outcomes));
        }
    }
  }

  private handleRejection(campaign: Campaign, error: unknown): void {
    const campaignId = campaign.id;
    this.services.orchestrator.cancelCampaign(campaignId);
    this.saveRunRecords(campaignId, true);
    this.services.campaigns.getState().updateCampaignStatus(campaignId, 'paused');
    const message = errorMessage(error) || RUN_MESSAGES.unknownRunError;
    this.services.runner.getState().failJob(campaignId, message);
    this.context.showCannotStart(this.campaign(campaignId) ?? campaign, `${RUN_MESSAGES.rejectedPrefix}${message}`);
  }

  // Cancels a run in progress and waits until it has ended and its result is handled.
  async stopRun(campaignId: string): Promise<void> {
    const run = this.context.owners.runOf(campaignId);
    if (!run) return;
    this.services.orchestrator.cancelCampaign(campaignId);
    await run;
  }
}
