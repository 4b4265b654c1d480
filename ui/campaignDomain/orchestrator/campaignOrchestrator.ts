// The campaign engine of the interface layer: prepares a campaign's deliveries (one record per
// eligible recipient, each message rendered once), sends them in paced batches through a pool of
// senders with rotation, capacity and failover, stops safely when paused or out of senders, resumes
// from persisted records and retries single failed records. Runs belong to the one
// `campaignOrchestrator`, not to a page.

import { ProviderCatalog, SendingService, notHandedOver, type EmailAttachmentInput, type SendErrorType, type SenderAccount } from '../../senders';
import { onBeforeQuit } from '../../platform/beforeQuit';
import type { PickedEmailAttachment } from '../../templateDomain';
import { normalizeEmail, normalizeMaxAttempts } from '../../delivery/deliveryRecords';
import { DeliveryTracker } from '../../delivery/deliveryTracker';
import type { DeliveryErrorType, DeliveryFailure, DeliveryRecord, DeliverySummary, SenderProviderInfo } from '../../delivery/deliveryTypes';
import type { Contact } from '../../contacts';
import { pdfAttachmentRenderer } from '../pdf/pdfAttachmentRenderer';
import { QueueManager } from '../../delivery/queueManager';
import { renderMessage } from '../renderer/messageRenderer';
import { senderProviderInfo } from '../../delivery/senderProviderInfo';
import { deliveryErrorTypeOf, messageOf, preparedFromMessage, preparedFromRecord, takeOverRecord, unconfirmedMessage } from './deliveryContent';
import { eligibleRecipients } from './eligibleRecipients';
import {
  PAUSE_MESSAGES,
  systemClock,
  type ExecutionRequest,
  type ExecutionResult,
  type OrchestratorServices,
  type PauseReason,
  type PreparationRequest,
  type PreparationResult,
  type PreparedDelivery,
  type RetryRequest,
  type RetryResult,
  storagePauseMessage,
  storageRetryMessage,
  unaccountedRecipientsMessage,
  unreachableSendersMessage,
} from './orchestratorTypes';
import { renderForSender, sameSender } from './senderContent';
import { SenderRotation, senderPoolOf } from './senderRotation';

const DEFAULT_BATCH_SIZE = 1;
const MAX_BATCH_SIZE = 10;
const DEFAULT_SEND_DELAY_MS = 1000;
const MAX_SEND_DELAY_MS = 60_000;

function clampWhole(value: number | undefined, fallback: number, low: number, high: number): number {
  if (typeof value !== 'number' || Number.isNaN(value)) return fallback;
  return Math.min(high, Math.max(low, Math.floor(value)));
}

export function normalizeBatchSize(value: number | undefined): number {
  return clampWhole(value, DEFAULT_BATCH_SIZE, 1, MAX_BATCH_SIZE);
}

export function normalizeSendDelay(value: number | undefined): number {
  return clampWhole(value, DEFAULT_SEND_DELAY_MS, 0, MAX_SEND_DELAY_MS);
}

function providerInfoOf(account: SenderAccount): SenderProviderInfo {
  return senderProviderInfo(account, ProviderCatalog.get(account.provider));
}

// What one delivery of a batch came to. `unconfirmed`: it failed with a hand-over that may have
// been delivered.
interface DeliveryOutcome {
  accepted: boolean;
  failed: boolean;
  unconfirmed: boolean;
  pause: PauseReason | null;
  // Why, for a pause whose message is not the reason's own ("storage").
  pauseMessage?: string;
}

// Why a run stops before its deliveries are all done.
interface RunStop {
  reason: PauseReason;
  message: string;
}

// Failures that say the sender's server could not be reached. A hand-over cut off after the
// message ("unconfirmed") is not one: the server answered until then.
function unreachableFailure(type: DeliveryErrorType): boolean {
  return type === 'network';
}

// The pause the first delivery that asks for one asks for.
function pauseAsked(outcomes: readonly DeliveryOutcome[]): RunStop | null {
  const asked = outcomes.find((outcome) => outcome.pause !== null);
  const pause = asked?.pause;
  if (pause === 'storage') return { reason: pause, message: asked?.pauseMessage ?? storagePauseMessage('') };
  if (pause === 'authentication') return { reason: pause, message: PAUSE_MESSAGES.authentication };
  if (pause === 'rate-limit') return { reason: pause, message: PAUSE_MESSAGES.rateLimit };
  return null;
}

// The eligible audience recipients none of `records` is addressed to.
function unaccountedRecipients(contacts: readonly Contact[], records: readonly DeliveryRecord[]): Contact[] {
  const accounted = new Set(records.map((record) => normalizeEmail(record.recipientEmail)));
  return eligibleRecipients(contacts).filter((contact) => !accounted.has(contact.email));
}

// A callback of the caller failing must not change what happened to the delivery: an accepted
// send stays accepted (trying another sender would send it twice).
async function notify<T>(callback: ((value: T) => void | Promise<void>) | undefined, value: T): Promise<void> {
  if (!callback) return;
  try {
    await callback(value);
  } catch (error) {
    console.warn('[Velmora] A campaign run callback failed.', error);
  }
}

export interface CampaignOrchestratorOptions {
  queueManager?: QueueManager;
  deliveryTracker?: DeliveryTracker;
  services?: Partial<OrchestratorServices>;
}

// Every orchestrator of the page, so that a quit can pause their runs.
const liveOrchestrators = new Set<WeakRef<CampaignOrchestrator>>();

// Pauses every run in progress and settles once each has ended, its batch in flight settled and
// its records handed to `onProgress`. The application calls it before it quits.
export async function pauseAllCampaignRuns(): Promise<void> {
  const runs: Promise<void>[] = [];
  for (const reference of liveOrchestrators) {
    const orchestrator = reference.deref();
    if (orchestrator) runs.push(orchestrator.pauseAllRuns());
    else liveOrchestrators.delete(reference);
  }
  await Promise.all(runs);
}

export class CampaignOrchestrator {
  private readonly queueManager: QueueManager;
  private readonly deliveryTracker: DeliveryTracker;
  private readonly cancelledCampaignIds = new Set<string>();
  // Why a run was stopped, when not by the user.
  private readonly stopReasons = new Map<string, RunStop>();
  private readonly services: OrchestratorServices;
  // The runs in progress, settled when they end; and the wake-up of a run waiting between batches.
  private readonly activeRuns = new Map<string, Promise<unknown>>();
  private readonly wakeUps = new Map<string, () => void>();

  constructor(options: CampaignOrchestratorOptions = {}) {
    this.queueManager = options.queueManager ?? new QueueManager();
    this.deliveryTracker = options.deliveryTracker ?? new DeliveryTracker();
    this.services = {
      sending: options.services?.sending ?? SendingService,
      pdf: options.services?.pdf ?? pdfAttachmentRenderer,
      render: options.services?.render ?? renderMessage,
      clock: options.services?.clock ?? systemClock,
    };
    liveOrchestrators.add(new WeakRef(this));
  }

  private now(): string {
    return this.services.clock.now().toISOString();
  }

  getQueueManager(): QueueManager {
    return this.queueManager;
  }

  getCampaignDeliveries(campaignId: string): DeliveryRecord[] {
    return [...this.deliveryTracker.getByCampaign(campaignId)];
  }

  getCampaignSummary(campaignId: string): DeliverySummary {
    return this.deliveryTracker.getSummary(campaignId);
  }

  // A run waiting between batches stops waiting and pauses at once; `stop` says why when it was
  // not the user (the first reason given stands).
  cancelCampaign(campaignId: string, stop?: RunStop): void {
    if (stop && !this.stopReasons.has(campaignId)) this.stopReasons.set(campaignId, stop);
    this.cancelledCampaignIds.add(campaignId);
    this.queueManager.pause(campaignId);
    this.wakeUps.get(campaignId)?.();
  }

  // Pauses every run in progress; settles once they have all ended.
  async pauseAllRuns(): Promise<void> {
    const runs = [...this.activeRuns];
    for (const [campaignId] of runs) this.cancelCampaign(campaignId);
    await Promise.allSettled(runs.map(([, run]) => run));
  }

  // The wait between batches; cut short by a pause.
  private async pace(campaignId: string, ms: number): Promise<void> {
    if (this.cancelledCampaignIds.has(campaignId)) return;
    await new Promise<void>((resolve) => {
      const wake = () => {
        if (this.wakeUps.get(campaignId) === wake) this.wakeUps.delete(campaignId);
        resolve();
      };
      this.wakeUps.set(campaignId, wake);
      this.services.clock.sleep(ms).then(wake, wake);
    });
  }

  // The pause of a run that was cancelled: the reason it was given, else the user's.
  private cancelledStop(campaignId: string, userMessage: string): RunStop {
    return this.stopReasons.get(campaignId) ?? { reason: 'user', message: userMessage };
  }

  resetCampaign(campaignId: string): void {
    this.cancelledCampaignIds.delete(campaignId);
    this.stopReasons.delete(campaignId);
    this.deliveryTracker.removeCampaign(campaignId);
    this.queueManager.remove(campaignId);
  }

  private startAfresh(campaignId: string, recipientCount: number): void {
    this.queueManager.remove(campaignId);
    this.deliveryTracker.removeCampaign(campaignId);
    this.cancelledCampaignIds.delete(campaignId);
    this.stopReasons.delete(campaignId);
    this.queueManager.enqueue({ id: campaignId, recipientCount });
    this.queueManager.start(campaignId);
  }

  // ---- preparation ------------------------------------------------------------------------------

  prepareCampaign(request: PreparationRequest): PreparationResult {
    const startedAt = this.now();
    const campaignId = request.campaign.id;
    const recipients = eligibleRecipients(request.contacts);

    this.startAfresh(campaignId, recipients.length);
    const rendered = this.renderRecords(request, recipients, 0);
    this.queueManager.resume(campaignId);

    const { deliveries, skipped, failed } = rendered;
    let status: PreparationResult['status'] = 'prepared';
    if (deliveries.length === 0 && recipients.length > 0) status = 'failed';
    else if (skipped > 0 || failed > 0) status = 'partially-prepared';
    return {
      campaignId,
      status,
      queueItem: this.queueManager.getItem(campaignId),
      deliveries,
      totalRecipients: recipients.length,
      preparedRecipients: deliveries.length,
      skippedRecipients: skipped,
      failedRecipients: failed,
      summary: this.deliveryTracker.getSummary(campaignId),
      startedAt,
      completedAt: this.now(),
    };
  }

  // New records for `recipients`, each message rendered once; the queue item's progress counts
  // from `before` records already there.
  private renderRecords(request: PreparationRequest, recipients: readonly Contact[], before: number): { deliveries: PreparedDelivery[]; skipped: number; failed: number } {
    const campaignId = request.campaign.id;
    const maxAttempts = normalizeMaxAttempts(request.maxAttempts);
    const records = this.deliveryTracker.createRecords(campaignId, recipients, maxAttempts, providerInfoOf(request.sender));
    const deliveries: PreparedDelivery[] = [];
    let skipped = 0;
    let failed = 0;
    recipients.forEach((contact, index) => {
      const record = records[index];
      try {
        const message = this.services.render({ template: request.template, contact, sender: request.sender });
        this.deliveryTracker.saveRenderedContent(record.id, message);
        if (request.failOnUnresolvedTags === true && message.unresolvedTags.length > 0) {
          this.deliveryTracker.markSkipped(record.id, `Unresolved merge tags: ${message.unresolvedTags.join(', ')}`);
          skipped += 1;
        } else {
          deliveries.push(preparedFromMessage(this.deliveryTracker.getById(record.id) ?? record, message));
        }
      } catch (error) {
        this.deliveryTracker.markFailed(record.id, { type: 'rendering', message: messageOf(error, 'Unknown template rendering error.') });
        failed += 1;
      }
      this.queueManager.updateProgress(campaignId, before + deliveries.length + skipped + failed, skipped + failed);
    });
    return { deliveries, skipped, failed };
  }

  // Takes over the campaign's persisted records instead of preparing anew; `unaccounted`
  // recipients of the audience (whose records were lost) get new records after them.
  private resumeCampaign(request: ExecutionRequest, stored: readonly DeliveryRecord[], unaccounted: readonly Contact[]): PreparationResult {
    const startedAt = this.now();
    const campaignId = request.campaign.id;
    this.queueManager.remove(campaignId);
    this.deliveryTracker.removeCampaign(campaignId);
    this.queueManager.enqueue({ id: campaignId, recipientCount: stored.length + unaccounted.length });
    this.queueManager.start(campaignId);
    const now = this.services.clock.now();
    this.deliveryTracker.upsertRecords(stored.map((record) => takeOverRecord(record, now)));

    const deliveries = stored
      .map((record) => this.deliveryTracker.getById(record.id))
      .filter((record): record is DeliveryRecord => record !== undefined && record.status === 'queued')
      .map((record) => preparedFromRecord(record, request.sender.name));
    if (unaccounted.length > 0) deliveries.push(...this.renderRecords(request, unaccounted, stored.length).deliveries);
    const summary = this.deliveryTracker.getSummary(campaignId);
    return {
      campaignId,
      status: deliveries.length > 0 ? 'prepared' : 'failed',
      queueItem: this.queueManager.getItem(campaignId),
      deliveries,
      totalRecipients: stored.length + unaccounted.length,
      preparedRecipients: deliveries.length,
      skippedRecipients: summary.skipped,
      failedRecipients: summary.failed,
      summary,
      startedAt,
      completedAt: this.now(),
    };
  }

  // A run whose stored records cannot account for part of the audience ends here, before any
  // send, unless the caller chose to send to those recipients: they may have been sent already.
  private stopForUnaccounted(request: ExecutionRequest, stored: readonly DeliveryRecord[], unaccounted: number): ExecutionResult {
    const startedAt = this.now();
    const campaignId = request.campaign.id;
    this.queueManager.remove(campaignId);
    this.deliveryTracker.removeCampaign(campaignId);
    this.queueManager.enqueue({ id: campaignId, recipientCount: stored.length });
    this.queueManager.pause(campaignId);
    // The stored records stay as they are: whoever saves the run's records saves them unchanged.
    this.deliveryTracker.upsertRecords(stored);
    const summary = this.deliveryTracker.getSummary(campaignId);
    const total = eligibleRecipients(request.contacts).length;
    return {
      campaignId,
      status: 'cancelled',
      preparation: {
        campaignId,
        status: 'failed',
        queueItem: this.queueManager.getItem(campaignId),
        deliveries: [],
        totalRecipients: stored.length,
        preparedRecipients: 0,
        skippedRecipients: summary.skipped,
        failedRecipients: summary.failed,
        summary,
        startedAt,
        completedAt: this.now(),
      },
      sentRecipients: 0,
      failedRecipients: 0,
      skippedRecipients: 0,
      summary,
      startedAt,
      completedAt: this.now(),
      pauseReason: 'report-incomplete',
      pauseMessage: unaccountedRecipientsMessage(unaccounted, total),
      unaccountedRecipients: unaccounted,
    };
  }

  // ---- execution --------------------------------------------------------------------------------

  // The records go out as the tracker's frozen list: the caller cannot change them, and the report
  // store learns from the list which records changed since the last save.
  private async reportProgress(request: ExecutionRequest): Promise<void> {
    const { onProgress } = request;
    if (!onProgress) return;
    const campaignId = request.campaign.id;
    const records = this.deliveryTracker.getByCampaign(campaignId);
    const summary = this.deliveryTracker.getSummary(campaignId);
    await notify(() => onProgress(records, summary), undefined);
  }

  executeCampaign(request: ExecutionRequest): Promise<ExecutionResult> {
    const campaignId = request.campaign.id;
    const run = this.runCampaign(request);
    const tracked = run.finally(() => {
      if (this.activeRuns.get(campaignId) === tracked) this.activeRuns.delete(campaignId);
    });
    this.activeRuns.set(campaignId, tracked);
    return tracked;
  }

  private async runCampaign(request: ExecutionRequest): Promise<ExecutionResult> {
    const startedAt = this.now();
    const campaignId = request.campaign.id;
    this.cancelledCampaignIds.delete(campaignId);
    this.stopReasons.delete(campaignId);
    const batchSize = normalizeBatchSize(request.concurrentSends);
    const delayMs = normalizeSendDelay(request.sendDelayMs);

    const resume = request.resumeRecords ?? [];
    let preparation: PreparationResult;
    if (resume.length > 0 || request.reportExpected === true) {
      const unaccounted = unaccountedRecipients(request.contacts, resume);
      if (unaccounted.length > 0 && request.unaccountedRecipients !== 'send') return this.stopForUnaccounted(request, resume, unaccounted.length);
      preparation = resume.length > 0 ? this.resumeCampaign(request, resume, unaccounted) : this.prepareCampaign(request);
    } else {
      preparation = this.prepareCampaign(request);
    }
    await this.reportProgress(request);

    let sent = 0;
    let failed = preparation.failedRecipients;
    const end = (status: ExecutionResult['status'], pause?: { reason: PauseReason; message: string }): ExecutionResult => {
      const result: ExecutionResult = {
        campaignId,
        status,
        preparation,
        sentRecipients: sent,
        failedRecipients: failed,
        skippedRecipients: preparation.skippedRecipients,
        summary: this.deliveryTracker.getSummary(campaignId),
        startedAt,
        completedAt: this.now(),
      };
      if (pause) {
        result.pauseReason = pause.reason;
        result.pauseMessage = pause.message;
      }
      return result;
    };
    const pauseRun = async (reason: PauseReason, message: string): Promise<ExecutionResult> => {
      this.queueManager.pause(campaignId);
      await this.reportProgress(request);
      return end('cancelled', { reason, message });
    };

    if (preparation.status === 'failed' || preparation.deliveries.length === 0) {
      this.queueManager.fail(campaignId);
      return end('failed');
    }
    if (this.cancelledCampaignIds.has(campaignId)) {
      const stop = this.cancelledStop(campaignId, PAUSE_MESSAGES.userBeforeStart);
      return pauseRun(stop.reason, stop.message);
    }

    const { sending } = this.services;
    const pool = senderPoolOf(request.sender, request.senderPool ?? []).filter((account) => sending.checkReadiness(account).ready);
    if (pool.length === 0) throw new Error(sending.checkReadiness(request.sender).message);
    const rotation = new SenderRotation(pool, request.rotationStrategy ?? 'round-robin', (account) => sending.checkReadiness(account).ready);

    this.queueManager.markSending(campaignId);
    const deliveries = preparation.deliveries;
    const settle = (outcome: DeliveryOutcome) => {
      if (outcome.accepted) sent += 1;
      if (outcome.failed) failed += 1;
    };
    if (delayMs === 0) {
      const stop = await this.sendInWindow(request, deliveries, batchSize, rotation, settle);
      if (stop) return pauseRun(stop.reason, stop.message);
    } else {
      for (let start = 0; start < deliveries.length; start += batchSize) {
        const stop = this.stopBeforeBatch(campaignId, rotation);
        if (stop) return pauseRun(stop.reason, stop.message);

        // Each delivery reserves its sender before it first waits, so the batch's reservations and
        // the rotation advance in delivery order; the sends then overlap.
        const batch = deliveries.slice(start, start + batchSize).map((delivery) => this.sendDelivery(request, delivery, rotation));
        const outcomes = await Promise.all(batch);
        outcomes.forEach(settle);
        await this.progressStep(request);

        const pause = pauseAsked(outcomes);
        if (pause) return pauseRun(pause.reason, pause.message);
        if (start + batchSize < deliveries.length) await this.pace(campaignId, delayMs);
      }
    }

    if (this.deliveryTracker.getSummary(campaignId).remaining > 0) return pauseRun('user', PAUSE_MESSAGES.userFinalization);
    if (sent === 0 && failed > 0) this.queueManager.fail(campaignId);
    else this.queueManager.complete(campaignId);
    await this.reportProgress(request);
    if (sent === 0) return end('failed');
    return end(failed > 0 || preparation.skippedRecipients > 0 ? 'partially-sent' : 'sent');
  }

  // What stops a run before its next batch: a pause, or no sender that can take a recipient.
  private stopBeforeBatch(campaignId: string, rotation: SenderRotation): RunStop | null {
    if (this.cancelledCampaignIds.has(campaignId)) return this.cancelledStop(campaignId, PAUSE_MESSAGES.userBeforeBatch);
    if (rotation.candidates().length > 0) return null;
    const rested = rotation.restedSenders();
    return rested.length > 0 ? { reason: 'network', message: unreachableSendersMessage(rested) } : { reason: 'daily-limit', message: PAUSE_MESSAGES.dailyLimit };
  }

  // The queue item's progress and `onProgress`, after deliveries settled.
  private async progressStep(request: ExecutionRequest): Promise<void> {
    const summary = this.deliveryTracker.getSummary(request.campaign.id);
    this.queueManager.updateProgress(request.campaign.id, summary.processed, summary.failed + summary.skipped);
    await this.reportProgress(request);
  }

  // At no delay the batch size is a window rather than a batch: up to that many deliveries go on
  // at once, and the next one starts as soon as one has ended (a delivery ends once its callbacks
  // have settled). Deliveries start one after another in order, each reserving its sender before it
  // first waits. A pause is seen before every start; the check for a sender that can take a
  // recipient is made where a batch would begin (every batch size deliveries), and when it finds
  // none it waits for the deliveries going on, which may give their senders back. Progress is
  // reported after every batch size deliveries that ended, at once after a delivery whose hand-over
  // may have been delivered (within that delivery), and when the run stops. A delivery that asks to
  // pause stops the starts; the first in delivery order gives the reason once the others ended.
  private async sendInWindow(
    request: ExecutionRequest,
    deliveries: readonly PreparedDelivery[],
    size: number,
    rotation: SenderRotation,
    settle: (outcome: DeliveryOutcome) => void,
  ): Promise<RunStop | null> {
    const campaignId = request.campaign.id;
    const going = new Set<Promise<void>>();
    const asked: Array<{ index: number; outcome: DeliveryOutcome }> = [];
    let unreported = 0;
    let stop: RunStop | null = null;
    const report = () => {
      unreported = 0;
      return this.progressStep(request);
    };
    for (let index = 0; index < deliveries.length; index += 1) {
      while (going.size >= size) await Promise.race(going);
      if (asked.length > 0) break;
      if (this.cancelledCampaignIds.has(campaignId)) {
        stop = this.cancelledStop(campaignId, PAUSE_MESSAGES.userBeforeBatch);
        break;
      }
      if (index % size === 0 && rotation.candidates().length === 0) {
        await Promise.all(going);
        if (asked.length > 0) break;
        stop = this.stopBeforeBatch(campaignId, rotation);
        if (stop) break;
      }
      const position = index;
      const delivery = this.sendDelivery(request, deliveries[index], rotation).then(async (outcome) => {
        settle(outcome);
        if (outcome.pause) asked.push({ index: position, outcome });
        unreported += 1;
        if (outcome.unconfirmed || unreported >= size) await report();
      });
      const tracked: Promise<void> = delivery.finally(() => going.delete(tracked));
      going.add(tracked);
    }
    await Promise.all(going);
    if (unreported > 0) await report();
    if (asked.length === 0) return stop;
    asked.sort((a, b) => a.index - b.index);
    return pauseAsked(asked.map((entry) => entry.outcome)) ?? stop;
  }

  // Writes the recipient's PDF when the delivery carries one; the campaign's attachments first.
  private async attachmentsFor(
    base: readonly EmailAttachmentInput[],
    pdf: { mode: string; html: string; fileName: string; missingMessage: string },
    written: { attachment: PickedEmailAttachment | null },
  ): Promise<EmailAttachmentInput[]> {
    const attachments = base.map((attachment) => ({ ...attachment }));
    if (pdf.mode !== 'pdf-attachment') return attachments;
    if (pdf.html.trim() === '') throw new Error(pdf.missingMessage);
    written.attachment = await this.services.pdf.createPdfAttachment(pdf.html, pdf.fileName || 'document.pdf');
    attachments.push({ ...written.attachment });
    return attachments;
  }

  private async removePdf(attachment: PickedEmailAttachment | null): Promise<void> {
    if (!attachment) return;
    try {
      await this.services.pdf.removePdfAttachment(attachment);
    } catch (error) {
      console.warn('[Velmora PDF] Temporary generated PDF cleanup failed.', error);
    }
  }

  private async sendDelivery(request: ExecutionRequest, delivery: PreparedDelivery, rotation: SenderRotation): Promise<DeliveryOutcome> {
    const tracker = this.deliveryTracker;
    const failoverEnabled = request.failoverEnabled ?? true;
    const all = rotation.candidates();
    const candidates = failoverEnabled ? all : all.slice(0, 1);
    if (candidates.length === 0) return { accepted: false, failed: false, unconfirmed: false, pause: null };

    let lastFailure: DeliveryFailure | null = null;
    // The content carries the identity of the sender it was rendered for (the record's sender).
    let content = delivery;
    let contentSender = tracker.getById(delivery.deliveryId)?.senderEmail ?? request.sender.email;
    for (const index of candidates) {
      if (!rotation.reserve(index)) continue;
      const sender = rotation.account(index);
      const provider = providerInfoOf(sender);
      const untouched = tracker.getById(delivery.deliveryId);
      const answersAtStart = rotation.answersOf(index);
      tracker.markSending(delivery.deliveryId, provider);
      const written: { attachment: PickedEmailAttachment | null } = { attachment: null };
      let failure: { type: SendErrorType | undefined; message: string };
      try {
        if (!sameSender(contentSender, sender.email)) {
          const message = renderForSender({ ...request, render: this.services.render }, delivery, sender);
          tracker.saveRenderedContent(delivery.deliveryId, message);
          content = preparedFromMessage(tracker.getById(delivery.deliveryId) as DeliveryRecord, message);
          contentSender = sender.email;
        }
        const attachments = await this.attachmentsFor(
          request.campaign.attachments ?? [],
          { mode: content.deliveryMode, html: content.pdfHtml, fileName: content.pdfFileName, missingMessage: 'The personalized PDF contains no rendered HTML.' },
          written,
        );
        const html = content.html.trim();
        const result = await this.services.sending.send({
          account: sender,
          fromName: content.senderName || sender.name,
          fromEmail: sender.email,
          replyToEmail: sender.email,
          toName: delivery.recipientName,
          toEmail: delivery.recipientEmail,
          subject: content.subject,
          plainText: content.plainText,
          html: content.deliveryMode === 'pdf-attachment' || html === '' ? undefined : html,
          attachments,
          handOver: request.handOverRun
            ? {
                campaignId: request.campaign.id,
                run: request.handOverRun,
                recordId: delivery.deliveryId,
                recipientEmail: delivery.recipientEmail,
                attempt: tracker.getById(delivery.deliveryId)?.attempts ?? 1,
              }
            : undefined,
        });
        if (result.success) {
          tracker.markSent(delivery.deliveryId, provider);
          rotation.accepted(index);
          await this.removePdf(written.attachment);
          const record = tracker.getById(delivery.deliveryId);
          if (record) await notify(request.onDeliverySent, record);
          return { accepted: true, failed: false, unconfirmed: false, pause: null };
        }
        if (notHandedOver(result.message ?? '')) {
          // Nothing reached the server: the record goes back to what it was, and the run stops
          // before sending more, since nothing it sends now could be recorded.
          if (untouched) tracker.upsertRecord(untouched);
          rotation.release(index);
          await this.removePdf(written.attachment);
          return { accepted: false, failed: false, unconfirmed: false, pause: 'storage', pauseMessage: storagePauseMessage(result.message) };
        }
        failure = { type: result.errorType, message: result.message || 'The provider did not accept the email.' };
      } catch (error) {
        failure = { type: undefined, message: messageOf(error, 'An unknown provider delivery error occurred.') };
      }
      await this.removePdf(written.attachment);

      const type = deliveryErrorTypeOf(failure.type);
      const message = type === 'unconfirmed' ? unconfirmedMessage(failure.message) : failure.message;
      lastFailure = { type, message };
      tracker.markAttemptFailed(delivery.deliveryId, lastFailure);
      await notify(request.onDeliveryAttemptFailed, {
        sender,
        recipientEmail: delivery.recipientEmail,
        errorType: failure.type,
        message,
      });
      if (unreachableFailure(type)) rotation.unreachable(index, answersAtStart);
      else rotation.answered(index);
      if (type === 'authentication' || type === 'rate-limit') rotation.exhaust(index);
      // A message that may have been delivered keeps its slot: it may count against the limit.
      else if (type !== 'unconfirmed') rotation.release(index);
      // The recipient's server refused it, or it may have got it already: no other sender tries.
      if (type === 'recipient' || type === 'unconfirmed') break;
    }

    tracker.markFailed(delivery.deliveryId, lastFailure ?? { type: 'unknown', message: 'No sender in the pool accepted the email.' });
    let pause: PauseReason | null = null;
    const stops =
      (lastFailure?.type === 'authentication' && request.stopOnAuthenticationError === true) ||
      (lastFailure?.type === 'rate-limit' && request.stopOnRateLimit === true);
    if (stops && lastFailure && rotation.candidates().length === 0) pause = lastFailure.type as PauseReason;
    return { accepted: false, failed: true, unconfirmed: lastFailure?.type === 'unconfirmed', pause };
  }

  // ---- retry of one record ----------------------------------------------------------------------

  async retryDelivery(request: RetryRequest): Promise<RetryResult> {
    const tracker = this.deliveryTracker;
    tracker.upsertRecord(request.record);
    let record = tracker.getById(request.record.id) as DeliveryRecord;
    if (record.status !== 'failed') throw new Error('Only failed delivery records can be retried.');
    if (record.attempts >= record.maxAttempts) throw new Error('This recipient has reached the maximum number of delivery attempts.');
    if (record.lastError?.type === 'authentication') throw new Error('Authentication failures cannot be retried until the Sender Account is verified again.');
    if (record.renderedSubject.trim() === '' || record.renderedPlainText.trim() === '') {
      throw new Error('The saved delivery record does not contain complete rendered email content.');
    }
    const readiness = this.services.sending.checkReadiness(request.sender);
    if (!readiness.ready) throw new Error(readiness.message);

    const sender = request.sender;
    const provider = providerInfoOf(sender);
    const contentSender = record.senderEmail;
    const untouched = record;
    tracker.retry(record.id);
    tracker.markSending(record.id, provider);
    const written: { attachment: PickedEmailAttachment | null } = { attachment: null };
    let outcome: { success: true; message: string } | { success: false; type: SendErrorType | undefined; message: string };
    try {
      if (request.template && request.contacts && !sameSender(contentSender, sender.email)) {
        const message = renderForSender({ template: request.template, contacts: request.contacts, render: this.services.render }, record, sender);
        tracker.saveRenderedContent(record.id, message);
        record = tracker.getById(record.id) as DeliveryRecord;
      }
      const attachments = await this.attachmentsFor(
        request.attachments ?? [],
        {
          mode: record.deliveryMode,
          html: record.renderedPdfHtml,
          fileName: record.renderedPdfFileName,
          missingMessage: 'The saved delivery record does not contain the personalized PDF HTML.',
        },
        written,
      );
      const html = record.renderedHtml.trim();
      const result = await this.services.sending.send({
        account: sender,
        fromName: record.renderedSenderName || record.senderName || sender.name,
        fromEmail: sender.email,
        replyToEmail: sender.email,
        toName: record.recipientName,
        toEmail: record.recipientEmail,
        subject: record.renderedSubject,
        plainText: record.renderedPlainText,
        html: record.deliveryMode === 'pdf-attachment' || html === '' ? undefined : html,
        attachments,
        handOver: request.handOverRun
          ? {
              campaignId: record.campaignId,
              run: request.handOverRun,
              recordId: record.id,
              recipientEmail: record.recipientEmail,
              attempt: tracker.getById(record.id)?.attempts ?? record.attempts + 1,
            }
          : undefined,
      });
      if (!result.success && notHandedOver(result.message ?? '')) {
        // Nothing reached the server: the record stays as it was.
        await this.removePdf(written.attachment);
        tracker.upsertRecord(untouched);
        return { success: false, record: untouched, message: storageRetryMessage(result.message) };
      }
      outcome = result.success
        ? { success: true, message: result.message || 'Retry accepted by the provider.' }
        : { success: false, type: result.errorType, message: result.message || 'The provider did not accept the retry.' };
    } catch (error) {
      outcome = { success: false, type: undefined, message: messageOf(error, 'An unknown provider retry error occurred.') };
    }
    await this.removePdf(written.attachment);

    if (outcome.success) {
      tracker.markSent(record.id, provider);
    } else {
      const type = deliveryErrorTypeOf(outcome.type);
      const failure = { type, message: type === 'unconfirmed' ? unconfirmedMessage(outcome.message) : outcome.message };
      tracker.markAttemptFailed(record.id, failure);
      tracker.markFailed(record.id, failure);
    }
    const settled = tracker.getById(record.id) as DeliveryRecord;
    return { success: outcome.success, record: settled, message: outcome.success ? outcome.message : (settled.lastError?.message ?? outcome.message) };
  }
}

export const campaignOrchestrator = new CampaignOrchestrator();

// A quit pauses every run first, so that no send in flight is left unrecorded (and sent again
// by the next resume).
onBeforeQuit(pauseAllCampaignRuns);
