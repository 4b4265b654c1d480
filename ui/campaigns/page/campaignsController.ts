// The driver of campaign runs: start requests with their sender preflight, the run itself with
// its callbacks into the stores, the handling of its result, pauses, retries, edits and deletes
// that first stop a run in progress, and, while the application runs, the campaign check, the
// scheduler and the mailbox-sync loop.
//
// Runs belong to the orchestrator and go on when the page closes, so there is one controller for
// the application (`campaignsController`); the application frame attaches to it while it is shown.
//
// A campaign's records have one owner at a time: its run, or its retries. A start waits until the
// campaign's retries have ended, and a retry is refused while the campaign runs or is starting.
// A start request looks again after every wait on its way (loading, retries, the noted sends, the
// preflight) and goes on only while the campaign still exists, still wants this start and has no
// run. It stays under way until its run is registered, so a pause or a change made at any moment
// of it withdraws it.

import { isLightRecord } from '../../delivery/lightRecords';
import type { StoreApi } from 'zustand/vanilla';
import type { ConnectionVerificationResult, SenderAccount, SenderAccountsState } from '../../senders';
import type { PersistApi } from '../../platform/storage';
import type { TemplateStoreState } from '../../templates';
import type { CampaignStoreState } from '../campaignStore';
import type { CampaignRunnerState } from '../campaignRunnerStore';
import type { ContactStoreState } from '../../contacts';
import type { DeliveryRecord } from '../../delivery/deliveryTypes';
import type { DeliveryReportsState } from '../../delivery/deliveryReportsStore';
import { RunSaves, saveRetried } from '../../delivery/runSaves';
import { onBeforeQuit } from '../../platform/beforeQuit';
import { noteRunName, takeOverNotedSends, type AcceptedSendNotes } from '../../delivery/acceptedSends';
import { sentTodayFromSummaries } from '../../delivery/sentTodayFromReports';
import { outcomesOfSummary } from '../../delivery/outcomeCounts';
import { unconfirmedOf } from '../../delivery/reportIndexes';
import type { CampaignOrchestrator } from '../orchestrator/campaignOrchestrator';
import { storagePauseMessage, type ExecutionResult } from '../orchestrator/orchestratorTypes';
import { deliberateRetryRefusal, isRetryable } from '../retryRules';
import type { Campaign, CampaignInput, CampaignStatus } from '../types';
import {
  checkCampaign,
  poolIdsOf,
  senderOf,
  sendsLeftToday,
  sentRecipientsOf,
  templateOf,
  type CampaignValidation,
  type ReadinessLike,
} from './campaignCheck';
import { dueCampaigns, isDue, CampaignScheduler } from './campaignScheduler';
import { partialSendAlert } from './campaignsView';
import { MailboxSyncLoop } from './mailboxSyncLoop';
import { createPageState, holdsStart, withId, withoutId, type CampaignNotice, type CampaignsPageState, type SenderPreflightEntry } from './pageState';
import { audienceContacts, recipientsToSend, reportResumes, resumeRecordsFor, runShowsSends } from './runAudience';
import { systemTimers, type PageTimers } from './timers';

type Store<S> = Pick<StoreApi<S>, 'getState' | 'subscribe'>;

export interface CampaignsServices {
  campaigns: Store<CampaignStoreState> & { persist?: Pick<PersistApi, 'whenHydrated'> };
  reports: Store<DeliveryReportsState> & { persist?: Pick<PersistApi, 'whenHydrated' | 'flush' | 'changeCount' | 'whenStored'> };
  runner: Store<CampaignRunnerState>;
  senders: Store<SenderAccountsState>;
  templates: Store<TemplateStoreState>;
  contacts: Store<ContactStoreState> & { persist?: Pick<PersistApi, 'whenHydrated'> };
  sending: {
    checkReadiness(account: SenderAccount): ReadinessLike;
    verifyConnection(account: SenderAccount): Promise<ConnectionVerificationResult>;
  };
  orchestrator: Pick<
    CampaignOrchestrator,
    'executeCampaign' | 'cancelCampaign' | 'resetCampaign' | 'retryDelivery' | 'getCampaignDeliveries' | 'getCampaignSummary' | 'getQueueManager'
  >;
  syncAccount: (account: SenderAccount, limit: number) => Promise<unknown>;
  // Where a run notes its accepted sends; without it, each accepted record is stored before the
  // run goes on.
  notes?: AcceptedSendNotes;
  // Whether a user's start asks for a final confirmation first (the application setting).
  confirmBeforeStart?: () => boolean;
  alert: (text: string) => void;
  log: (message: string, error: unknown) => void;
  timers?: PageTimers;
}

export const RUN_MESSAGES = {
  senderNotFound: 'The linked Sender Account could not be found.',
  cannotActivate: 'This campaign cannot be activated.',
  pausedSafely: 'Campaign paused safely.',
  failedJob: 'Velmora could not send this campaign to any recipient.',
  failedDialog:
    'Velmora could not send this campaign to any recipient. Open the delivery report and verify the sender connection, recipient addresses, and template content.',
  partial: 'Campaign completed with recipient-level issues.',
  completed: 'Campaign completed successfully.',
  unknownRunError: 'An unknown campaign delivery error occurred.',
  rejectedPrefix: 'Velmora could not send this campaign. ',
  noSendsLeft: 'The Sender Account has no sends remaining today.',
  unknownRetryError: 'An unknown retry error occurred.',
  noRetryable: 'There are no retryable failed recipients.',
  retryWhileRunning: 'This campaign is sending. Pause it or let its run end before retrying failed recipients.',
} as const;

// Who asked for a start: the user (a card, the runner monitor, the preflight dialog) or the
// scheduler, whose start stands only while the campaign is still scheduled and due.
export type StartOrigin = 'user' | 'scheduler';

interface StartRequest {
  origin: StartOrigin;
  // The campaign's status when the start was asked for; a user's start stands while it is the same.
  status: CampaignStatus;
  withdrawn: boolean;
  // The sends noted by earlier runs and retries were put in the stored report for this start.
  notesTakenOver: boolean;
}

// Retries in flight per campaign, and a promise that settles when the campaign has none.
class RetryOwners {
  private readonly busy = new Map<string, { count: number; idle: Promise<void>; settle: () => void }>();

  has(campaignId: string): boolean {
    return this.busy.has(campaignId);
  }

  // Marks a retry of the campaign under way; the returned function ends it.
  begin(campaignId: string): () => void {
    let entry = this.busy.get(campaignId);
    if (!entry) {
      let settle: () => void = () => {};
      const idle = new Promise<void>((resolve) => (settle = resolve));
      entry = { count: 0, idle, settle };
      this.busy.set(campaignId, entry);
    }
    entry.count += 1;
    const owned = entry;
    let ended = false;
    return () => {
      if (ended) return;
      ended = true;
      owned.count -= 1;
      if (owned.count > 0) return;
      this.busy.delete(campaignId);
      owned.settle();
    };
  }

  idle(campaignId: string): Promise<void> {
    return this.busy.get(campaignId)?.idle ?? Promise.resolve();
  }

  // Settles once the retries under way now have ended: true, or false at once when there are none.
  async allIdle(): Promise<boolean> {
    if (this.busy.size === 0) return false;
    await Promise.all([...this.busy.values()].map((entry) => entry.idle));
    return true;
  }
}

function errorMessage(error: unknown): string {
  if (error instanceof Error) return error.message;
  if (typeof error === 'string') return error;
  if (error && typeof error === 'object' && typeof (error as { message?: unknown }).message === 'string') return (error as { message: string }).message;
  return '';
}

// Every controller of the page, so that a quit can wait for their retries.
const liveControllers = new Set<WeakRef<CampaignsController>>();

// Settles once every controller's retries in flight have ended and their records are stored;
// "Retry failed" stops before its next record. The application calls it before it quits, as it
// pauses the campaign runs.
export async function settleCampaignRetriesBeforeQuit(): Promise<void> {
  const settling: Promise<void>[] = [];
  for (const reference of liveControllers) {
    const controller = reference.deref();
    if (controller) settling.push(controller.settleRetriesBeforeQuit());
    else liveControllers.delete(reference);
  }
  await Promise.all(settling);
}

export class CampaignsController {
  readonly state: StoreApi<CampaignsPageState> = createPageState();
  // The run of each campaign with one in progress; settles after the run's result is handled.
  private readonly runs = new Map<string, Promise<void>>();
  // Campaigns whose start request is under way (the preflight and its dialog included).
  private readonly starting = new Map<string, StartRequest>();
  private readonly retries = new RetryOwners();
  private interruptedChecked = false;
  // While a quit waits for the retries in flight: no retry begins and "Retry failed" stops.
  private quitting = false;
  private readonly timers: PageTimers;

  constructor(private readonly services: CampaignsServices) {
    this.timers = services.timers ?? systemTimers;
    liveControllers.add(new WeakRef(this));
  }

  // ---- lookups ----------------------------------------------------------------------------------

  private campaign(id: string): Campaign | undefined {
    return this.services.campaigns.getState().campaigns.find((campaign) => campaign.id === id);
  }

  private currentAccounts(): SenderAccount[] {
    const senders = this.services.senders.getState();
    senders.ensureDailyCountersCurrent();
    return this.services.senders.getState().accounts;
  }

  // Each sender's sent-today counter is raised to what the delivery reports show for today, so a
  // counter that fell behind in a crash cannot let a run overrun the daily limit. Call it once the
  // reports are loaded; it reads the summaries kept with the reports (a summary that does not know
  // its sent days yet is counted once its report is read: `repairSentTodayWhenComplete`).
  repairSentToday(): void {
    const { summaries } = this.services.reports.getState();
    const { counts } = sentTodayFromSummaries(summaries, new Date(this.timers.now()));
    this.services.senders.getState().repairSentToday(counts);
  }

  // The repair once every summary knows its sent days (older reports are read in the background).
  async repairSentTodayWhenComplete(): Promise<void> {
    this.repairSentToday();
    await this.services.reports.getState().whenSummariesComplete();
    this.repairSentToday();
  }

  isRunning(campaignId: string): boolean {
    return this.runs.has(campaignId);
  }

  isStarting(campaignId: string): boolean {
    return this.starting.has(campaignId);
  }

  // The campaign when the start request still stands, else undefined: the request was not
  // withdrawn or replaced, the campaign exists, has no run and no retry under way, and still
  // wants this start.
  private standingStart(campaignId: string, request: StartRequest, origin: StartOrigin = request.origin): Campaign | undefined {
    if (request.withdrawn || this.starting.get(campaignId) !== request) return undefined;
    if (this.runs.has(campaignId) || this.retries.has(campaignId)) return undefined;
    const campaign = this.campaign(campaignId);
    if (!campaign) return undefined;
    if (origin === 'scheduler') return isDue(campaign, this.timers.now()) ? campaign : undefined;
    return campaign.status === request.status ? campaign : undefined;
  }

  // Ends a start request under way for the campaign, closing its preflight dialog: the user paused,
  // edited, completed or deleted the campaign meanwhile.
  private withdrawStart(campaignId: string): void {
    const request = this.starting.get(campaignId);
    if (!request) return;
    request.withdrawn = true;
    this.starting.delete(campaignId);
    const notice = this.state.getState().notice;
    if (holdsStart(notice) && notice.campaignId === campaignId) this.state.setState({ notice: null });
  }

  // The run of a campaign, settled once its result is handled; undefined without one.
  runOf(campaignId: string): Promise<void> | undefined {
    return this.runs.get(campaignId);
  }

  // Recipients of the campaign already sent: the run's own records while it has them, else the
  // stored report's.
  private sentRecipients(campaign: Campaign): number {
    if (this.runs.has(campaign.id)) {
      const live = this.services.orchestrator.getCampaignSummary(campaign.id);
      if (live.total > 0) return sentRecipientsOf(live);
    }
    const { summaries } = this.services.reports.getState();
    return sentRecipientsOf(Object.hasOwn(summaries, campaign.id) ? summaries[campaign.id].summary : null);
  }

  check(campaign: Campaign, accounts: readonly SenderAccount[] = this.services.senders.getState().accounts): CampaignValidation {
    return checkCampaign(campaign, {
      templates: this.services.templates.getState().templates,
      accounts,
      readiness: (account) => this.services.sending.checkReadiness(account),
      sentRecipients: this.sentRecipients(campaign),
      running: this.runs.has(campaign.id),
    });
  }

  // Shows a dialog in place of the one on screen. A dialog holding a start request that gives way
  // to another campaign's dialog, or to one that holds no start, ends that request: its campaign
  // could otherwise never be started again.
  private setNotice(notice: CampaignNotice): void {
    const replaced = this.state.getState().notice;
    if (holdsStart(replaced) && !(holdsStart(notice) && notice.campaignId === replaced.campaignId)) {
      this.starting.delete(replaced.campaignId);
    }
    this.state.setState({ notice });
  }

  private showCannotStart(campaign: Campaign, message: string, paused = false): void {
    this.setNotice({ kind: 'cannot-start', campaignId: campaign.id, campaignName: campaign.name, message, ...(paused ? { paused } : {}) });
  }

  dismissNotice(): void {
    const notice = this.state.getState().notice;
    if (holdsStart(notice)) this.starting.delete(notice.campaignId);
    this.state.setState({ notice: null });
  }

  // ---- start request and preflight --------------------------------------------------------------

  // A start from a card, the runner monitor or the scheduler. Resolves when the request is
  // settled: the run ended, a dialog is shown, or the request was ignored or withdrawn.
  async requestStart(campaignId: string, origin: StartOrigin = 'user'): Promise<void> {
    if (this.runs.has(campaignId) || this.starting.has(campaignId)) return;
    const asked = this.campaign(campaignId);
    if (!asked) return;
    if (origin === 'scheduler' && !isDue(asked, this.timers.now())) return;
    const request: StartRequest = { origin, status: asked.status, withdrawn: false, notesTakenOver: false };
    this.starting.set(campaignId, request);
    let keepStarting = false;
    try {
      // Whether the run resumes, and whom it leaves out, is read from the stored reports and
      // contacts: a start before they are loaded would send again to recipients already sent.
      await Promise.all([this.services.reports.persist?.whenHydrated(), this.services.contacts.persist?.whenHydrated()]);
      // The campaign's records, and every summary's sent days for the counters' repair.
      await Promise.all([this.services.reports.getState().loadReport(campaignId), this.services.reports.getState().whenSummariesComplete()]);
      // Retries of this campaign own its records until they end; no new one begins meanwhile.
      while (this.retries.has(campaignId) && !request.withdrawn) await this.retries.idle(campaignId);
      if (!this.standingStart(campaignId, request)) return;
      // Sends noted as accepted but not stored yet count from here on: in the senders' counters,
      // the campaign check and the final confirmation.
      await this.takeOverNotes(campaignId, request);
      const campaign = this.standingStart(campaignId, request);
      if (!campaign) return;
      this.repairSentToday();
      const accounts = this.currentAccounts();
      const sender = senderOf(campaign, accounts);
      if (!sender) {
        this.showCannotStart(campaign, RUN_MESSAGES.senderNotFound);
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
        this.showCannotStart(current, entries.map((entry) => `${entry.account.email}: ${entry.message}`).join(' '));
        return;
      }
      if (unhealthy.length > 0) {
        // The request stays under way until the user answers the dialog.
        keepStarting = true;
        this.setNotice({ kind: 'preflight', campaignId, campaignName: current.name, healthyAccounts: healthy, unhealthyAccounts: unhealthy });
        return;
      }
      if (this.confirms(request)) {
        keepStarting = this.askToConfirm(current, healthy.map((entry) => entry.account));
        return;
      }
      await this.launch(campaignId, request, request.origin, healthy.map((entry) => entry.account));
    } finally {
      if (!keepStarting && this.starting.get(campaignId) === request) this.starting.delete(campaignId);
    }
  }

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

  // "Send with healthy accounts" in the preflight dialog.
  async continueWithHealthyAccounts(): Promise<void> {
    const notice = this.state.getState().notice;
    if (notice?.kind !== 'preflight') return;
    this.state.setState({ notice: null });
    const request = this.starting.get(notice.campaignId);
    // The user's answer is a start of the user's own: it stands while the campaign is as it was.
    const current = request === undefined ? undefined : this.standingStart(notice.campaignId, request, 'user');
    const accounts = notice.healthyAccounts.map((entry) => entry.account);
    if (current && request && this.confirms(request)) {
      if (!this.askToConfirm(current, accounts)) this.starting.delete(notice.campaignId);
      return;
    }
    if (!current || !request) {
      this.starting.delete(notice.campaignId);
      return;
    }
    await this.launch(notice.campaignId, request, 'user', accounts);
  }

  // A start the user asked for is confirmed first when the setting asks for it; the scheduler's
  // starts were arranged by the user beforehand.
  private confirms(request: StartRequest): boolean {
    return request.origin === 'user' && (this.services.confirmBeforeStart?.() ?? false);
  }

  // Shows the final confirmation of a start with the ready senders; true when it is shown (the
  // start request stays under way until the answer), false when the campaign fails its check,
  // whose message is shown instead.
  private askToConfirm(campaign: Campaign, senders: readonly SenderAccount[]): boolean {
    const validation = this.check(campaign, this.currentAccounts());
    if (!validation.valid) {
      this.showCannotStart(campaign, validation.message ?? RUN_MESSAGES.cannotActivate);
      return false;
    }
    this.setNotice({
      kind: 'confirm-start',
      campaignId: campaign.id,
      campaignName: campaign.name,
      recipients: this.recipientsToSend(campaign),
      audience: campaign.recipientSnapshot.length,
      senders: [...senders],
    });
    return true;
  }

  // The recipients a start of the campaign would send to, from its stored report as a run would
  // take it over.
  private recipientsToSend(campaign: Campaign): number {
    const reports = this.services.reports.getState().reports;
    const stored = Object.hasOwn(reports, campaign.id) ? reports[campaign.id] : undefined;
    const resumes = reportResumes(stored) || runShowsSends(this.services.runner.getState().jobs[campaign.id]);
    const contacts = this.services.contacts.getState().contacts;
    return recipientsToSend(campaign, contacts, resumes ? (stored?.records ?? []) : null, new Date(this.timers.now()));
  }

  // "Start sending" in the final confirmation.
  async confirmStart(): Promise<void> {
    const notice = this.state.getState().notice;
    if (notice?.kind !== 'confirm-start') return;
    this.state.setState({ notice: null });
    const request = this.starting.get(notice.campaignId);
    if (!request || !this.standingStart(notice.campaignId, request, 'user')) {
      this.starting.delete(notice.campaignId);
      return;
    }
    await this.launch(notice.campaignId, request, 'user', notice.senders);
  }

  // The two answers of the "report cannot account for recipients" dialog: send to those
  // recipients along with the rest, or discard the report and send to the whole audience again.
  sendToUnaccounted(): Promise<void> {
    return this.answerReportGap('send');
  }

  startOver(): Promise<void> {
    return this.answerReportGap('start-over');
  }

  private async answerReportGap(choice: 'send' | 'start-over'): Promise<void> {
    const notice = this.state.getState().notice;
    if (notice?.kind !== 'report-gap') return;
    this.state.setState({ notice: null });
    const accounts = this.currentAccounts().filter((account) => notice.accountIds.includes(account.id));
    await this.startWithAccounts(notice.campaignId, accounts, choice);
  }

  // ---- the run ----------------------------------------------------------------------------------

  // Starts the campaign with the senders that passed the preflight. Resolves when the run ended
  // and its result was handled (at once when the campaign cannot start).
  //
  // A campaign that sent before resumes from its stored report; when the report cannot account for
  // every recipient (it was damaged or lost), the run stops before sending and asks the user
  // (`sendToUnaccounted` or `startOver`). `gapChoice` is that answer.
  async startWithAccounts(campaignId: string, readyAccounts: readonly SenderAccount[], gapChoice?: 'send' | 'start-over'): Promise<void> {
    if (this.runs.has(campaignId) || this.starting.has(campaignId)) return;
    const campaign = this.campaign(campaignId);
    if (!campaign) return;
    const request: StartRequest = { origin: 'user', status: campaign.status, withdrawn: false, notesTakenOver: false };
    this.starting.set(campaignId, request);
    return this.launch(campaignId, request, 'user', readyAccounts, gapChoice);
  }

  // Puts the sends accepted by earlier runs and retries, noted but not stored yet, in the stored
  // report, so that they are not sent again and count as sent.
  private async takeOverNotes(campaignId: string, request: StartRequest): Promise<void> {
    request.notesTakenOver = true;
    const { notes } = this.services;
    if (notes && !this.runs.has(campaignId) && !this.retries.has(campaignId)) await takeOverNotedSends(campaignId, notes, this.services.reports);
  }

  // The last steps of a start request: the campaign's stored records are read and the noted sends
  // put in them (when the request has not done so yet), and the run starts only if the request
  // still stands then. Until the run is registered the request stays under way, so a pause, "Mark
  // completed", an edit or a deletion meanwhile withdraws it. Resolves when the run ended.
  private async launch(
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
        this.repairSentToday();
      }
      if (!this.standingStart(campaignId, request, origin)) return;
      run = this.startLoaded(campaignId, readyAccounts, gapChoice);
    } finally {
      if (this.starting.get(campaignId) === request) this.starting.delete(campaignId);
    }
    await run;
  }

  private startLoaded(campaignId: string, readyAccounts: readonly SenderAccount[], gapChoice?: 'send' | 'start-over'): Promise<void> {
    if (this.runs.has(campaignId) || this.retries.has(campaignId)) return Promise.resolve();
    const campaign = this.campaign(campaignId);
    if (!campaign) return Promise.resolve();
    const accounts = this.currentAccounts();
    const validation = this.check(campaign, accounts);
    if (!validation.valid) {
      this.showCannotStart(campaign, validation.message ?? RUN_MESSAGES.cannotActivate);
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
      resumeRecords = resumeRecordsFor(stored?.records ?? [], contacts, new Date(this.timers.now()));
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
    this.runs.set(campaignId, finished);
    this.state.setState((state) => ({ runningIds: withId(state.runningIds, campaignId) }));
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
        this.runs.delete(campaignId);
        this.state.setState((state) => ({ runningIds: withoutId(state.runningIds, campaignId) }));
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
      this.setNotice({ kind: 'report-gap', campaignId, campaignName: current.name, message, unaccounted: result.unaccountedRecipients ?? 0, accountIds });
      return;
    }
    this.saveRunRecords(campaignId, false);
    switch (result.status) {
      case 'cancelled': {
        const reason = result.pauseReason ?? 'user';
        runner.pauseJob(campaignId, reason, result.pauseMessage ?? RUN_MESSAGES.pausedSafely);
        setStatus('paused');
        // The run paused itself: the dialog says so, with why.
        if (reason !== 'user' && result.pauseMessage) this.showCannotStart(this.campaign(campaignId) ?? campaign, result.pauseMessage, true);
        break;
      }
      case 'failed':
        runner.failJob(campaignId, RUN_MESSAGES.failedJob);
        setStatus('paused');
        this.showCannotStart(this.campaign(campaignId) ?? campaign, RUN_MESSAGES.failedDialog);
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
    this.showCannotStart(this.campaign(campaignId) ?? campaign, `${RUN_MESSAGES.rejectedPrefix}${message}`);
  }

  // ---- pause, completion, interrupted runs --------------------------------------------------------

  // The run stops before its next batch and ends "cancelled" with reason "user".
  pause(campaignId: string): void {
    this.withdrawStart(campaignId);
    this.services.orchestrator.cancelCampaign(campaignId);
    this.services.campaigns.getState().updateCampaignStatus(campaignId, 'paused');
  }

  // A run in progress is not stopped; its end sets the status again.
  markCompleted(campaignId: string): void {
    this.withdrawStart(campaignId);
    this.services.orchestrator.getQueueManager().complete(campaignId);
    this.services.campaigns.getState().updateCampaignStatus(campaignId, 'completed');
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
      if (this.runs.has(id)) continue;
      if (campaigns.campaigns.find((campaign) => campaign.id === id)?.status === 'active') campaigns.updateCampaignStatus(id, 'paused');
    }
    // The report of an interrupted run shows the sends it noted but had not stored yet.
    const { notes } = this.services;
    if (!notes) return;
    await this.services.reports.persist?.whenHydrated();
    for (const id of interrupted) {
      if (!this.runs.has(id)) await takeOverNotedSends(id, notes, this.services.reports);
    }
  }

  // Every active campaign that fails its check is stopped and paused; its card shows the issue.
  enforceChecks(): void {
    const accounts = this.services.senders.getState().accounts;
    for (const campaign of this.services.campaigns.getState().campaigns) {
      if (campaign.status !== 'active') continue;
      if (this.check(campaign, accounts).valid) continue;
      this.services.orchestrator.cancelCampaign(campaign.id);
      this.services.campaigns.getState().updateCampaignStatus(campaign.id, 'paused');
    }
  }

  // ---- create, edit, delete, duplicate --------------------------------------------------------------

  // Cancels a run in progress and waits until it has ended and its result is handled.
  async stopRun(campaignId: string): Promise<void> {
    const run = this.runs.get(campaignId);
    if (!run) return;
    this.services.orchestrator.cancelCampaign(campaignId);
    await run;
  }

  create(input: CampaignInput): string {
    return this.services.campaigns.getState().addCampaign(input);
  }

  async edit(campaignId: string, input: CampaignInput): Promise<void> {
    this.withdrawStart(campaignId);
    await this.stopRun(campaignId);
    this.services.orchestrator.resetCampaign(campaignId);
    this.services.campaigns.getState().updateCampaign(campaignId, input);
  }

  async remove(campaignId: string): Promise<void> {
    this.withdrawStart(campaignId);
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

  private setRetryMessage(message: string): void {
    this.state.setState({ retryMessage: message });
  }

  // The campaign's sender when it can take a retry now, else null (the reason is shown).
  private retrySender(campaign: Campaign, needed: number | null): SenderAccount | null {
    const sender = senderOf(campaign, this.currentAccounts());
    if (!sender) {
      this.setRetryMessage(RUN_MESSAGES.senderNotFound);
      return null;
    }
    const readiness = this.services.sending.checkReadiness(sender);
    if (!readiness.ready) {
      this.setRetryMessage(readiness.message);
      return null;
    }
    const left = sendsLeftToday(sender);
    if (needed === null && left < 1) {
      this.setRetryMessage(RUN_MESSAGES.noSendsLeft);
      return null;
    }
    if (needed !== null && left < needed) {
      this.setRetryMessage(`The sender has ${left} sends remaining today, but ${needed} failed recipients are eligible for retry.`);
      return null;
    }
    return sender;
  }

  // One retry; true when the provider accepted it.
  private async retryOne(campaign: Campaign, record: DeliveryRecord, sender: SenderAccount): Promise<boolean> {
    this.state.setState((state) => ({ retryingRecordIds: withId(state.retryingRecordIds, record.id) }));
    try {
      // With the template and contacts, a record rendered for another sender of the pool is sent
      // with this sender's identity.
      const template = templateOf(campaign, this.services.templates.getState().templates);
      const { notes } = this.services;
      const run = noteRunName();
      const result = await this.services.orchestrator.retryDelivery({
        record,
        sender,
        attachments: campaign.attachments,
        template,
        contacts: this.services.contacts.getState().contacts,
        handOverRun: notes ? run : undefined,
      });
      await saveRetried(
        result.record,
        result.success,
        this.services.reports.persist,
        (retried) => this.services.reports.getState().updateRecord(campaign.id, retried),
        notes && { campaignId: campaign.id, notes },
        run,
      );
      if (result.success) {
        this.services.senders.getState().incrementSentToday(sender.id, 1);
        this.setRetryMessage(`Retry accepted by the sender provider for ${record.recipientEmail}.`);
      } else {
        this.setRetryMessage(`Retry failed for ${record.recipientEmail}: ${result.message}`);
      }
      return result.success;
    } catch (error) {
      this.setRetryMessage(errorMessage(error) || RUN_MESSAGES.unknownRetryError);
      return false;
    } finally {
      this.state.setState((state) => ({ retryingRecordIds: withoutId(state.retryingRecordIds, record.id) }));
    }
  }

  // Before a retry looks at the campaign's records and at its sender's sends left: the stored
  // report is read, the sends noted by a run or a retry that ended before their records were
  // stored are put in it, and the senders' counters are raised to what the reports then show.
  // `first`: no other retry of the campaign is under way (a later one finds this done, and must
  // not forget the notes of the retries going on). False when the stored report cannot be read.
  private async readyForRetry(campaignId: string, first: boolean): Promise<boolean> {
    const reports = this.services.reports;
    await reports.getState().loadReport(campaignId);
    const { notes } = this.services;
    if (first && notes) await takeOverNotedSends(campaignId, notes, reports);
    await reports.getState().whenSummariesComplete();
    this.repairSentToday();
    const state = reports.getState();
    return Object.hasOwn(state.reports, campaignId) || !Object.hasOwn(state.summaries, campaignId);
  }

  // The record as the campaign's report holds it now.
  private storedRecord(campaignId: string, recordId: string): DeliveryRecord | undefined {
    const reports = this.services.reports.getState().reports;
    if (!Object.hasOwn(reports, campaignId)) return undefined;
    return reports[campaignId].records.find((record) => record.id === recordId);
  }

  // True when the campaign's records belong to a run or a start now (the reason is shown).
  private ownedByRun(campaignId: string): boolean {
    if (!this.runs.has(campaignId) && !this.starting.has(campaignId)) return false;
    this.setRetryMessage(RUN_MESSAGES.retryWhileRunning);
    return true;
  }

  // One record, as the user's deliberate choice: also an unconfirmed hand-over. The campaign
  // counts as retrying from the start, so no start takes its records while the report is read.
  async retryRecord(campaignId: string, record: DeliveryRecord): Promise<void> {
    if (this.quitting || this.state.getState().retryingRecordIds.includes(record.id)) return;
    if (!this.campaign(campaignId) || this.ownedByRun(campaignId)) return;
    const first = !this.retries.has(campaignId);
    const end = this.retries.begin(campaignId);
    this.state.setState((state) => ({ retryingRecordIds: withId(state.retryingRecordIds, record.id) }));
    try {
      if (!(await this.readyForRetry(campaignId, first))) return;
      const campaign = this.campaign(campaignId);
      if (!campaign || this.quitting) return;
      // The dialog's copy may be older than the report's, and lacks the message when it was read
      // for the view only: such a copy is never sent.
      const current = this.storedRecord(campaignId, record.id) ?? (isLightRecord(record) ? undefined : record);
      if (!current) return;
      const refusal = deliberateRetryRefusal(current);
      if (refusal) {
        this.setRetryMessage(refusal);
        return;
      }
      const sender = this.retrySender(campaign, null);
      if (!sender) return;
      await this.retryOne(campaign, current, sender);
    } finally {
      this.state.setState((state) => ({ retryingRecordIds: withoutId(state.retryingRecordIds, record.id) }));
      end();
    }
  }

  async retryAllFailed(campaignId: string): Promise<void> {
    if (this.quitting || this.state.getState().retryingAll) return;
    const { reports, summaries } = this.services.reports.getState();
    if (!this.campaign(campaignId) || (!Object.hasOwn(reports, campaignId) && !Object.hasOwn(summaries, campaignId))) return;
    if (this.ownedByRun(campaignId)) return;
    const first = !this.retries.has(campaignId);
    const end = this.retries.begin(campaignId);
    this.state.setState({ retryingAll: true });
    let finished: string | null = null;
    try {
      if (!(await this.readyForRetry(campaignId, first))) return;
      const campaign = this.campaign(campaignId);
      const loaded = this.services.reports.getState().reports;
      if (!campaign || !Object.hasOwn(loaded, campaignId) || this.quitting) return;
      const retryable = loaded[campaignId].records.filter(isRetryable);
      if (retryable.length === 0) {
        this.setRetryMessage(RUN_MESSAGES.noRetryable);
        return;
      }
      const sender = this.retrySender(campaign, retryable.length);
      if (!sender) return;
      let accepted = 0;
      let failed = 0;
      let changed = 0;
      try {
        for (const listed of retryable) {
          // A quit stops the retries before the next record.
          if (this.quitting) break;
          // Read again before each send: an earlier retry, a single retry or a mailbox event may
          // have changed the record since the list was made.
          const current = this.storedRecord(campaignId, listed.id);
          if (!current || !isRetryable(current) || this.state.getState().retryingRecordIds.includes(listed.id)) {
            changed += 1;
            continue;
          }
          if (await this.retryOne(campaign, current, sender)) accepted += 1;
          else failed += 1;
        }
      } finally {
        const left = changed > 0 ? ` Left alone because they changed meanwhile: ${changed}.` : '';
        finished = `Retry processing finished. Accepted: ${accepted}. Failed: ${failed}.${left}`;
      }
    } finally {
      end();
      this.state.setState(finished === null ? { retryingAll: false } : { retryingAll: false, retryMessage: finished });
    }
  }

  // At quit: no retry begins, "Retry failed" stops before its next record, and this settles once
  // the retries in flight have ended and their records are stored.
  async settleRetriesBeforeQuit(): Promise<void> {
    this.quitting = true;
    try {
      if (!(await this.retries.allIdle())) return;
      const persist = this.services.reports.persist;
      if (persist) await persist.whenStored(persist.changeCount()).catch(() => undefined);
    } finally {
      this.quitting = false;
    }
  }

  clearRetryMessage(): void {
    this.state.setState({ retryMessage: null });
  }

  // ---- while the page is shown ----------------------------------------------------------------------

  private lookForDueCampaigns(now: number): void {
    const campaigns = this.services.campaigns.getState().campaigns;
    const jobs = this.services.runner.getState().jobs;
    for (const campaign of dueCampaigns(campaigns, jobs, (id) => this.runs.has(id), now)) void this.requestStart(campaign.id, 'scheduler');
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

// A quit lets the retries in flight end and stores their records, so that none is sent again.
onBeforeQuit(settleCampaignRetriesBeforeQuit);
