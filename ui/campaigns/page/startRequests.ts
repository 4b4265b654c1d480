// A start request: from a card, the runner monitor or the scheduler, through the wait for the
// stored records and for the campaign's retries, the noted sends, the sender preflight and its
// dialogs, to the run. A request looks again after every wait on its way (loading, retries, the
// noted sends, the preflight) and goes on only while the campaign still exists, still wants this
// start and has no run; until its run is registered it stays under way, so a pause or a change
// made at any moment of it withdraws it (`CampaignOwners`).

import type { ConnectionVerificationResult, SenderAccount } from '../../senders';
import { takeOverNotedSends } from '../../delivery/acceptedSends';
import type { Campaign } from '../../campaignDomain/types';
import { poolIdsOf, senderOf } from './campaignCheck';
import type { StartOrigin, StartRequest } from './campaignOwners';
import type { CampaignRuns } from './campaignRun';
import type { CampaignsContext } from './campaignsContext';
import { isDue } from './campaignScheduler';
import type { SenderPreflightEntry } from './pageState';
import { RUN_MESSAGES, errorMessage } from './runMessages';
import { askToConfirm, confirms } from './startConfirmation';

export class StartRequests {
  constructor(
    private readonly context: CampaignsContext,
    private readonly runs: CampaignRuns,
  ) {}

  private get services() {
    return this.context.services;
  }

  // A start from a card, the runner monitor or the scheduler. Resolves when the request is
  // settled: the run ended, a dialog is shown, or the request was ignored or withdrawn.
  async requestStart(campaignId: string, origin: StartOrigin = 'user'): Promise<void> {
    if (!this.context.owners.mayRequestStart(campaignId)) return;
    const asked = this.context.campaign(campaignId);
    if (!asked) return;
    if (origin === 'scheduler' && !isDue(asked, this.context.timers.now())) return;
    const request = this.context.owners.beginStart(campaignId, origin, asked.status);
    let keepStarting = false;
    try {
      // Whether the run resumes, and whom it leaves out, is read from the stored reports and
      // contacts: a start before they are loaded would send again to recipients already sent.
      await Promise.all([this.services.reports.persist?.whenHydrated(), this.services.contacts.persist?.whenHydrated()]);
      // The campaign's records, and every summary's sent days for the counters' repair.
      await Promise.all([this.services.reports.getState().loadReport(campaignId), this.services.reports.getState().whenSummariesComplete()]);
      // Retries of this campaign own its records until they end; no new one begins meanwhile.
      await this.context.owners.retriesEnded(campaignId, request);
      if (!this.standingStart(campaignId, request)) return;
      // Sends noted as accepted but not stored yet count from here on: in the senders' counters,
      // the campaign check and the final confirmation.
      await this.takeOverNotes(campaignId, request);
      const campaign = this.standingStart(campaignId, request);
      if (!campaign) return;
      this.context.repairSentToday();
      const accounts = this.context.currentAccounts();
      const sender = senderOf(campaign, accounts);
      if (!sender) {
        this.context.showCannotStart(campaign, RUN_MESSAGES.senderNotFound);
        return;
      }
      const byId = new Map(accounts.map((account) => [account.id, account]));
      const checked = poolIdsOf(campaign, sender)
        .map((id) => byId.get(id))
        .filter((account): account is SenderAccount => account !== undefined);
      const entries = await Promise.all(checked.map((account) => this.preflight(account)));
      const healthy = entries.filter((entry) => entry.ready);
      const unhealthy = entries.filter((entry) => !entry.ready);
      // The preflight took its time: the user may have rescheduled, paused, completed, edited or
      // deleted the campaign meanwhile.
      const current = this.standingStart(campaignId, request);
      if (!current) return;
      if (healthy.length === 0) {
        this.context.showCannotStart(current, entries.map((entry) => `${entry.account.email}: ${entry.message}`).join(' '));
        return;
      }
      if (unhealthy.length > 0) {
        // The request stays under way until the user answers the dialog.
        keepStarting = true;
        this.context.setNotice({ kind: 'preflight', campaignId, campaignName: current.name, healthyAccounts: healthy, unhealthyAccounts: unhealthy });
        return;
      }
      if (confirms(this.context, request)) {
        keepStarting = askToConfirm(this.context, current, healthy.map((entry) => entry.account));
        return;
      }
      await this.launch(campaignId, request, request.origin, healthy.map((entry) => entry.account));
    } finally {
      if (!keepStarting) this.context.owners.endStart(campaignId, request);
    }
  }

  // Checks one sender before the run: its readiness, then its connection; the result is booked
  // on the sender.
  private async preflight(account: SenderAccount): Promise<SenderPreflightEntry> {
    const senders = this.services.senders.getState();
    const readiness = this.services.sending.checkReadiness(account);
    if (!readiness.ready) {
      senders.recordPreflightResult(account.id, { success: false, message: readiness.message });
      return { account, ready: false, message: readiness.message };
    }
    let verification: ConnectionVerificationResult;
    try {
      verification = await this.services.sending.verifyConnection(account);
    } catch (error) {
      verification = { success: false, message: errorMessage(error) || 'The sender connection could not be verified.' };
    }
    this.services.senders.getState().recordPreflightResult(account.id, { success: verification.success, message: verification.message });
    return { account, ready: verification.success, message: verification.message };
  }

  // The campaign when the start request still stands, else undefined: the request was not
  // withdrawn or replaced, the campaign exists, has no run and no retry under way, and still
  // wants this start.
  standingStart(campaignId: string, request: StartRequest, origin: StartOrigin = request.origin): Campaign | undefined {
    if (!this.context.owners.holds(campaignId, request)) return undefined;
    const campaign = this.context.campaign(campaignId);
    if (!campaign) return undefined;
    if (origin === 'scheduler') return isDue(campaign, this.context.timers.now()) ? campaign : undefined;
    return campaign.status === request.status ? campaign : undefined;
  }

  // Starts the campaign with the senders that passed the preflight. Resolves when the run ended
  // and its result was handled (at once when the campaign cannot start).
  //
  // A campaign that sent before resumes from its stored report; when the report cannot account for
  // every recipient (it was damaged or lost), the run stops before sending and asks the user
  // (`sendToUnaccounted` or `startOver`). `gapChoice` is that answer.
  async startWithAccounts(campaignId: string, readyAccounts: readonly SenderAccount[], gapChoice?: 'send' | 'start-over'): Promise<void> {
    if (!this.context.owners.mayRequestStart(campaignId)) return;
    const campaign = this.context.campaign(campaignId);
    if (!campaign) return;
    const request = this.context.owners.beginStart(campaignId, 'user', campaign.status);
    return this.launch(campaignId, request, 'user', readyAccounts, gapChoice);
  }

  // Puts the sends accepted by earlier runs and retries, noted but not stored yet, in the stored
  // report, so that they are not sent again and count as sent.
  private async takeOverNotes(campaignId: string, request: StartRequest): Promise<void> {
    request.notesTakenOver = true;
    const { notes } = this.services;
    if (notes && this.context.owners.recordsFree(campaignId)) await takeOverNotedSends(campaignId, notes, this.services.reports);
  }

  // The last steps of a start request: the campaign's stored records are read and the noted sends
  // put in them (when the request has not done so yet), and the run starts only if the request
  // still stands then. Until the run is registered the request stays under way, so a pause, "Mark
  // completed", an edit or a deletion meanwhile withdraws it. Resolves when the run ended.
  async launch(
    campaignId: string,
    request: StartRequest,
    origin: StartOrigin,
    readyAccounts: readonly SenderAccount[],
    gapChoice?: 'send' | 'start-over',
  ): Promise<void> {
    let run: Promise<void> | undefined;
    try {
      // A stored report whose records are not read yet is read first: a run must resume from it.
      const { reports, summaries } = this.services.reports.getState();
      if (Object.hasOwn(summaries, campaignId) && !Object.hasOwn(reports, campaignId)) await this.services.reports.getState().loadReport(campaignId);
      if (!request.notesTakenOver) {
        await this.takeOverNotes(campaignId, request);
        this.context.repairSentToday();
      }
      if (!this.standingStart(campaignId, request, origin)) return;
      run = this.runs.start(campaignId, readyAccounts, gapChoice);
    } finally {
      this.context.owners.endStart(campaignId, request);
    }
    await run;
  }
}
