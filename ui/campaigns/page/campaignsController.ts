// The driver of campaign runs: start requests with their sender preflight, the run itself with
// its callbacks into the stores, the handling of its result, pauses, retries, edits and deletes
// that first stop a run in progress, and, while the application runs, the campaign check, the
// scheduler and the mailbox-sync loop.
//
// Runs belong to the orchestrator and go on when the page closes, so there is one controller for
// the application (`campaignsController`); the application frame attaches to it while it is shown.
//
// Its parts, each in a file of its own:
//   campaignOwners     who owns a campaign's records now (a run, a start under way, or retries)
//   startRequests      a start, its re-checks after every wait and its sender preflight
//   startConfirmation  the final confirmation of a start
//   startAnswers       the answers to the dialogs of a start
//   campaignRun        the run, its callbacks into the stores and its result
//   campaignRetries    retries of failed recipients, and their settling at quit
//   campaignWatch      the campaign check, interrupted runs, the scheduler and the mailbox sync
//   quitHandling       a quit waits for the retries in flight

import type { StoreApi } from 'zustand/vanilla';
import type { SenderAccount } from '../../senders';
import type { DeliveryRecord } from '../../delivery/deliveryTypes';
import type { Campaign, CampaignInput } from '../../campaignDomain/types';
import type { CampaignValidation } from './campaignCheck';
import type { StartOrigin } from './campaignOwners';
import { CampaignRetries } from './campaignRetries';
import { CampaignRuns } from './campaignRun';
import { CampaignsContext, type CampaignsServices } from './campaignsContext';
import { CampaignWatch } from './campaignWatch';
import type { CampaignsPageState } from './pageState';
import { settleAtQuit } from './quitHandling';
import { StartAnswers } from './startAnswers';
import { StartRequests } from './startRequests';

export { RUN_MESSAGES } from './runMessages';
export { settleCampaignRetriesBeforeQuit } from './quitHandling';
export type { CampaignsServices } from './campaignsContext';
export type { StartOrigin } from './campaignOwners';

export class CampaignsController {
  readonly state: StoreApi<CampaignsPageState>;
  private readonly context: CampaignsContext;
  private readonly runs: CampaignRuns;
  private readonly starts: StartRequests;
  private readonly answers: StartAnswers;
  private readonly retries: CampaignRetries;
  private readonly watch: CampaignWatch;

  constructor(services: CampaignsServices) {
    this.context = new CampaignsContext(services);
    this.state = this.context.state;
    this.runs = new CampaignRuns(this.context);
    this.starts = new StartRequests(this.context, this.runs);
    this.answers = new StartAnswers(this.context, this.starts);
    this.retries = new CampaignRetries(this.context);
    this.watch = new CampaignWatch(this.context, this.starts);
    settleAtQuit(this);
  }

  private get services(): CampaignsServices {
    return this.context.services;
  }

  // ---- what the page reads ----------------------------------------------------------------------

  // Each sender's sent-today counter is raised to what the delivery reports show for today, so a
  // counter that fell behind in a crash cannot let a run overrun the daily limit. Call it once the
  // reports are loaded; it reads the summaries kept with the reports (a summary that does not know
  // its sent days yet is counted once its report is read: `repairSentTodayWhenComplete`).
  repairSentToday(): void {
    this.context.repairSentToday();
  }

  // The repair once every summary knows its sent days (older reports are read in the background).
  async repairSentTodayWhenComplete(): Promise<void> {
    this.repairSentToday();
    await this.services.reports.getState().whenSummariesComplete();
    this.repairSentToday();
  }

  isRunning(campaignId: string): boolean {
    return this.context.owners.isRunning(campaignId);
  }

  isStarting(campaignId: string): boolean {
    return this.context.owners.isStarting(campaignId);
  }

  // The run of a campaign, settled once its result is handled; undefined without one.
  runOf(campaignId: string): Promise<void> | undefined {
    return this.context.owners.runOf(campaignId);
  }

  check(campaign: Campaign, accounts?: readonly SenderAccount[]): CampaignValidation {
    return this.context.check(campaign, accounts);
  }

  dismissNotice(): void {
    this.context.dismissNotice();
  }

  // ---- starts -----------------------------------------------------------------------------------

  // A start from a card, the runner monitor or the scheduler. Resolves when the request is
  // settled: the run ended, a dialog is shown, or the request was ignored or withdrawn.
  requestStart(campaignId: string, origin: StartOrigin = 'user'): Promise<void> {
    return this.starts.requestStart(campaignId, origin);
  }

  // "Send with healthy accounts" in the preflight dialog.
  continueWithHealthyAccounts(): Promise<void> {
    return this.answers.continueWithHealthyAccounts();
  }

  // "Start sending" in the final confirmation.
  confirmStart(): Promise<void> {
    return this.answers.confirmStart();
  }

  // The two answers of the "report cannot account for recipients" dialog: send to those
  // recipients along with the rest, or discard the report and send to the whole audience again.
  sendToUnaccounted(): Promise<void> {
    return this.answers.answerReportGap('send');
  }

  startOver(): Promise<void> {
    return this.answers.answerReportGap('start-over');
  }

  // Starts the campaign with the senders that passed the preflight. Resolves when the run ended
  // and its result was handled (at once when the campaign cannot start).
  //
  // A campaign that sent before resumes from its stored report; when the report cannot account for
  // every recipient (it was damaged or lost), the run stops before sending and asks the user
  // (`sendToUnaccounted` or `startOver`). `gapChoice` is that answer.
  startWithAccounts(campaignId: string, readyAccounts: readonly SenderAccount[], gapChoice?: 'send' | 'start-over'): Promise<void> {
    return this.starts.startWithAccounts(campaignId, readyAccounts, gapChoice);
  }

  // ---- pause, completion, interrupted runs ------------------------------------------------------

  // The run stops before its next batch and ends "cancelled" with reason "user".
  pause(campaignId: string): void {
    this.context.withdrawStart(campaignId);
    this.services.orchestrator.cancelCampaign(campaignId);
    this.services.campaigns.getState().updateCampaignStatus(campaignId, 'paused');
  }

  // A run in progress is not stopped; its end sets the status again.
  markCompleted(campaignId: string): void {
    this.context.withdrawStart(campaignId);
    this.services.orchestrator.getQueueManager().complete(campaignId);
    this.services.campaigns.getState().updateCampaignStatus(campaignId, 'completed');
  }

  // Once per application start: jobs left running by a closed application are marked
  // interrupted, and their campaigns, once loaded, are paused.
  markInterruptedRuns(): Promise<void> {
    return this.watch.markInterruptedRuns();
  }

  // Every active campaign that fails its check is stopped and paused; its card shows the issue.
  enforceChecks(): void {
    this.watch.enforceChecks();
  }

  // ---- create, edit, delete, duplicate ----------------------------------------------------------

  // Cancels a run in progress and waits until it has ended and its result is handled.
  stopRun(campaignId: string): Promise<void> {
    return this.runs.stopRun(campaignId);
  }

  create(input: CampaignInput): string {
    return this.services.campaigns.getState().addCampaign(input);
  }

  async edit(campaignId: string, input: CampaignInput): Promise<void> {
    this.context.withdrawStart(campaignId);
    await this.stopRun(campaignId);
    this.services.orchestrator.resetCampaign(campaignId);
    this.services.campaigns.getState().updateCampaign(campaignId, input);
  }

  async remove(campaignId: string): Promise<void> {
    this.context.withdrawStart(campaignId);
    await this.stopRun(campaignId);
    this.services.orchestrator.resetCampaign(campaignId);
    this.services.reports.getState().deleteReport(campaignId);
    void this.services.notes?.forget(campaignId).catch(() => undefined);
    this.services.campaigns.getState().deleteCampaign(campaignId);
    // A dialog about the deleted campaign would offer buttons that can do nothing.
    if (this.state.getState().notice?.campaignId === campaignId) this.dismissNotice();
  }

  duplicate(campaignId: string): string | null {
    return this.services.campaigns.getState().duplicateCampaign(campaignId);
  }

  // ---- retries ----------------------------------------------------------------------------------

  // One record, as the user's deliberate choice: also an unconfirmed hand-over.
  retryRecord(campaignId: string, record: DeliveryRecord): Promise<void> {
    return this.retries.retryRecord(campaignId, record);
  }

  // "Retry failed": every retryable record of the campaign, one after the other.
  retryAllFailed(campaignId: string): Promise<void> {
    return this.retries.retryAllFailed(campaignId);
  }

  // At quit: no retry begins, "Retry failed" stops before its next record, and this settles once
  // the retries in flight have ended and their records are stored.
  settleRetriesBeforeQuit(): Promise<void> {
    return this.retries.settleRetriesBeforeQuit();
  }

  clearRetryMessage(): void {
    this.state.setState({ retryMessage: null });
  }

  // ---- while the page is shown ------------------------------------------------------------------

  // Starts the campaign check, the scheduler and the mailbox-sync loop; returns the function that
  // stops them when the page closes.
  attach(): () => void {
    return this.watch.attach();
  }
}
