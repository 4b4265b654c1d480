// Test page: runs campaigns through the campaign orchestrator with the real sending service, the
// real core and the real stores, the way the Campaigns page drives a run: sender counters kept up
// to date from the callbacks and the delivery report saved after preparation, after every batch,
// at a pause and at the end. A run can be paused after a number of accepted sends and resumed
// later from the persisted report (also after the page was reloaded).
//
//   addSender(input, password)  adds an SMTP sender (or finds the saved one) and stores its password
//   runCampaign(spec)           one run; answers the result, every record and the timing of the run
//   storedReport(campaignId)    the persisted report of a campaign, in the same compact form

import {
  SendingService,
  useSenderAccountsStore,
  type SendEmailRequest,
  type SendEmailResult,
  type SenderAccount,
  type SenderAccountInput,
} from '../senders';
import {
  CampaignOrchestrator,
  campaignOrchestrator,
  useDeliveryReportsStore,
  type Contact,
  type DeliveryRecord,
  type ExecutionResult,
  type OrchestratorSendingService,
  type SenderRotationStrategy,
} from '../campaigns';
import type { RenderTemplate } from '../campaigns/renderer/messageRenderer';
import { RunSaves } from '../delivery/runSaves';
import { coreAcceptedSendNotes, takeOverNotedSends } from '../delivery/acceptedSends';
import { addSender, senderByEmail } from './testSenders';

async function loaded(): Promise<void> {
  await Promise.all([useSenderAccountsStore.persist.whenHydrated(), useDeliveryReportsStore.persist.whenHydrated()]);
}


interface RecipientSpec {
  email: string;
  firstName: string;
  lastName?: string;
  status?: Contact['status'];
}

export interface RunSpec {
  campaignId: string;
  recipients: RecipientSpec[];
  // Sender addresses; the first is the campaign's primary sender.
  senders: string[];
  // "identity": a message whose every sender-dependent piece (From name, sender fields, footer,
  // signature) shows which sender sent it.
  mode: 'email' | 'pdf' | 'identity';
  rotationStrategy?: SenderRotationStrategy;
  failoverEnabled?: boolean;
  concurrentSends?: number;
  sendDelayMs?: number;
  // Pause the run once this many sends were accepted (the batch in progress settles first).
  pauseAfterSent?: number;
  // Take the campaign's persisted report over instead of preparing anew.
  resume?: boolean;
  // Run on an orchestrator of its own whose sending service times every send.
  timed?: boolean;
  // A resume whose records cannot account for part of the audience sends to those recipients.
  sendToUnaccounted?: boolean;
}

function contactsOf(recipients: readonly RecipientSpec[]): Contact[] {
  const at = new Date().toISOString();
  return recipients.map((recipient, index) => ({
    id: `contact-run-${index + 1}`,
    email: recipient.email,
    firstName: recipient.firstName,
    lastName: recipient.lastName ?? 'Tester',
    company: 'Acme',
    phone: '',
    jobTitle: '',
    country: '',
    city: '',
    tags: [],
    listIds: [],
    status: recipient.status ?? 'active',
    source: 'manual',
    hasReplied: false,
    createdAt: at,
    updatedAt: at,
  }));
}

function templateOf(mode: RunSpec['mode']): RenderTemplate {
  if (mode === 'identity') {
    return {
      subject: 'Hello {{firstName}}',
      plainTextContent: 'Hello {{firstName}},\nsent by {{senderName}} <{{senderEmail}}>.',
      htmlContent: '<p>Hello {{firstName}},</p><p>sent by {{senderName}} &lt;{{senderEmail}}&gt;.</p>',
      deliveryMode: 'email',
      includeComplianceFooter: true,
      businessName: 'Northwind',
      appendSenderSignature: true,
    };
  }
  if (mode === 'pdf') {
    return {
      subject: 'Your offer, {{firstName}}',
      plainTextContent: 'Hello {{firstName}}',
      htmlContent:
        '<div style="font-family:sans-serif;padding:40px"><h1 style="color:#6F1D1B">Offer for {{firstName}} {{lastName}}</h1>' +
        '<p>Prepared for {{email}}.</p></div>',
      deliveryMode: 'pdf-attachment',
      pdfEmailMessage: 'Hello {{firstName}}, your offer is attached.',
      pdfFileName: 'Offer {{firstName}}',
    };
  }
  return {
    subject: 'Hello {{firstName}}',
    plainTextContent: 'Hello {{firstName}},\nthis note was written for {{email}}.',
    htmlContent: '<p>Hello <b>{{firstName}}</b>,</p><p>this note was written for {{email}}.</p>',
    deliveryMode: 'email',
  };
}

// Wall time with at least one send in flight, the sum of every send's own time, and the wall time
// with no send in flight while an accepted send waits until its record is stored.
class SendTiming implements OrchestratorSendingService {
  sends = 0;
  sumMs = 0;
  busyMs = 0;
  storeOnlyMs = 0;
  firstSendAt: number | null = null;
  // Called as each send starts, with the number started so far.
  onStart: ((started: number) => void) | null = null;
  private started = 0;
  private inFlight = 0;
  private busySince = 0;
  private storeWaits = 0;
  private storeOnlySince: number | null = null;

  // The delivery of an accepted send ends once `stored` (its note, or its stored record) settles.
  waitForStore(stored: Promise<void>): Promise<void> {
    this.storeWaits += 1;
    this.update(performance.now());
    return stored.finally(() => {
      this.storeWaits -= 1;
      this.update(performance.now());
    });
  }

  private update(now: number): void {
    const storeOnly = this.inFlight === 0 && this.storeWaits > 0;
    if (storeOnly && this.storeOnlySince === null) this.storeOnlySince = now;
    if (!storeOnly && this.storeOnlySince !== null) {
      this.storeOnlyMs += now - this.storeOnlySince;
      this.storeOnlySince = null;
    }
  }

  checkReadiness(account: SenderAccount) {
    return SendingService.checkReadiness(account);
  }

  async send(request: SendEmailRequest): Promise<SendEmailResult> {
    const started = performance.now();
    this.firstSendAt ??= started;
    this.started += 1;
    this.onStart?.(this.started);
    if (this.inFlight === 0) this.busySince = started;
    this.inFlight += 1;
    this.update(started);
    try {
      return await SendingService.send(request);
    } finally {
      const ended = performance.now();
      this.sends += 1;
      this.sumMs += ended - started;
      this.inFlight -= 1;
      if (this.inFlight === 0) this.busyMs += ended - this.busySince;
      this.update(ended);
    }
  }
}

export interface CompactAttempt {
  senderEmail: string;
  status: string;
  errorType: string | null;
}

export interface CompactRecord {
  email: string;
  status: string;
  senderEmail: string;
  attempts: CompactAttempt[];
  errorType: string | null;
  errorMessage: string | null;
  pdfFileName: string;
}

function compact(records: readonly DeliveryRecord[]): CompactRecord[] {
  return records.map((record) => ({
    email: record.recipientEmail,
    status: record.status,
    senderEmail: record.senderEmail,
    attempts: record.attemptHistory.map((attempt) => ({ senderEmail: attempt.senderEmail, status: attempt.status, errorType: attempt.errorType })),
    errorType: record.lastError?.type ?? null,
    errorMessage: record.lastError?.message ?? null,
    pdfFileName: record.renderedPdfFileName,
  }));
}

export interface RunOutcome {
  result: Omit<ExecutionResult, 'preparation' | 'summary'> & { preparationStatus: string; preparedRecipients: number };
  summary: ExecutionResult['summary'];
  records: CompactRecord[];
  // Each sender's sent-today counter before and after the run.
  sentTodayBefore: Record<string, number>;
  sentToday: Record<string, number>;
  attemptFailures: Array<{ senderEmail: string; recipientEmail: string; errorType: string | null }>;
  // preparationMs: until the first send; progressMs: the report saves of the progress callback
  // (without the wait for the database, which comes after them); countersMs: the sender store's
  // counters in the send callbacks; recordSavesMs: each accepted send handed to its note there (or
  // put in the report store, when notes fail); storeWaitMs: the progress callback's wait until the
  // database holds a send that may have been delivered without being accepted;
  // acceptedStoreOnlyMs: the time with no send in flight while an accepted send waits until it is
  // noted (or its record stored).
  timing: {
    totalMs: number;
    preparationMs: number | null;
    progressMs: number;
    countersMs: number;
    recordSavesMs: number;
    storeWaitMs: number;
    sends: number;
    sendSumMs: number;
    sendBusyMs: number;
    acceptedStoreOnlyMs: number;
  } | null;
}

async function runCampaign(spec: RunSpec, timedBy?: SendTiming): Promise<RunOutcome> {
  await loaded();
  const accounts = () => spec.senders.map(senderByEmail);
  const counters = () => Object.fromEntries(accounts().map((account) => [account.email, account.sentToday]));
  const [primary, ...pool] = accounts();
  const sentTodayBefore = counters();
  const timing = timedBy ?? (spec.timed ? new SendTiming() : null);
  const orchestrator = timing ? new CampaignOrchestrator({ services: { sending: timing } }) : campaignOrchestrator;
  const reports = useDeliveryReportsStore.getState;
  const senders = useSenderAccountsStore.getState;

  let resumeRecords: readonly DeliveryRecord[] | undefined;
  if (spec.resume) {
    // As the Campaigns page does: sends noted by the interrupted run are taken over first.
    await takeOverNotedSends(spec.campaignId, coreAcceptedSendNotes, useDeliveryReportsStore);
    resumeRecords = (await reports().loadReport(spec.campaignId))?.records;
    if (!resumeRecords || resumeRecords.length === 0) throw new Error(`No stored report for ${spec.campaignId}.`);
  }

  let accepted = 0;
  let progressMs = 0;
  let countersMs = 0;
  let recordSavesMs = 0;
  let storeWaitMs = 0;
  const attemptFailures: RunOutcome['attemptFailures'] = [];
  const runSaves = new RunSaves(useDeliveryReportsStore.persist, (record) => reports().updateRecord(spec.campaignId, record), {
    campaignId: spec.campaignId,
    notes: coreAcceptedSendNotes,
  });
  const startedAt = performance.now();
  const result = await orchestrator.executeCampaign({
    campaign: { id: spec.campaignId, attachments: [] },
    contacts: contactsOf(spec.recipients),
    template: templateOf(spec.mode),
    sender: primary,
    senderPool: pool,
    rotationStrategy: spec.rotationStrategy ?? 'round-robin',
    failoverEnabled: spec.failoverEnabled ?? true,
    concurrentSends: spec.concurrentSends ?? 10,
    sendDelayMs: spec.sendDelayMs ?? 0,
    resumeRecords,
    unaccountedRecipients: spec.sendToUnaccounted ? 'send' : 'stop',
    onDeliverySent: (record) => {
      const id = record.senderAccountId ?? primary.id;
      const saving = performance.now();
      // As the Campaigns page does: the accepted send is noted at once, not only with its batch,
      // and the delivery ends once it is noted.
      const stored = runSaves.accepted(record);
      const started = performance.now();
      recordSavesMs += started - saving;
      senders().incrementSentToday(id, 1);
      senders().recordDeliveryAccepted(id);
      countersMs += performance.now() - started;
      accepted += 1;
      if (spec.pauseAfterSent !== undefined && accepted >= spec.pauseAfterSent) orchestrator.cancelCampaign(spec.campaignId);
      return timing ? timing.waitForStore(stored) : stored;
    },
    onDeliveryAttemptFailed: (failure) => {
      runSaves.failed(failure);
      const started = performance.now();
      senders().recordDeliveryFailure(failure.sender.id, failure.message);
      countersMs += performance.now() - started;
      attemptFailures.push({ senderEmail: failure.sender.email, recipientEmail: failure.recipientEmail, errorType: failure.errorType ?? null });
    },
    onProgress: async (records, summary) => {
      const started = performance.now();
      reports().saveReport(spec.campaignId, records, summary);
      progressMs += performance.now() - started;
      // As the Campaigns page does: a send that may have been delivered is stored before the run
      // goes on.
      const waiting = performance.now();
      await runSaves.progressSaved(records);
      storeWaitMs += performance.now() - waiting;
    },
  });
  reports().saveReport(spec.campaignId, orchestrator.getCampaignDeliveries(spec.campaignId), orchestrator.getCampaignSummary(spec.campaignId));
  await Promise.all([useDeliveryReportsStore.persist.flush(), useSenderAccountsStore.persist.flush()]);
  // Until the report is on disk, as the Campaigns page's run ends.
  const totalMs = performance.now() - startedAt;

  const { preparation, summary, ...rest } = result;
  return {
    result: { ...rest, preparationStatus: preparation.status, preparedRecipients: preparation.preparedRecipients },
    summary,
    records: compact(orchestrator.getCampaignDeliveries(spec.campaignId)),
    sentTodayBefore,
    sentToday: counters(),
    attemptFailures,
    timing: timing && {
      totalMs,
      preparationMs: timing.firstSendAt === null ? null : timing.firstSendAt - startedAt,
      progressMs,
      countersMs,
      recordSavesMs,
      storeWaitMs,
      sends: timing.sends,
      sendSumMs: timing.sumMs,
      sendBusyMs: timing.busyMs,
      acceptedStoreOnlyMs: timing.storeOnlyMs,
    },
  };
}

async function storedReport(campaignId: string): Promise<CompactRecord[] | null> {
  await loaded();
  const report = await useDeliveryReportsStore.getState().loadReport(campaignId);
  return report ? compact(report.records) : null;
}

export interface CampaignRunTestApi {
  addSender(input: SenderAccountInput, password: string): Promise<SenderAccount>;
  runCampaign(spec: RunSpec): Promise<RunOutcome>;
  storedReport(campaignId: string): Promise<CompactRecord[] | null>;
}

const api: CampaignRunTestApi = { addSender, runCampaign: (spec) => runCampaign(spec), storedReport };

(window as unknown as { velmoraTest: CampaignRunTestApi }).velmoraTest = api;
document.body.dataset.ready = 'true';
