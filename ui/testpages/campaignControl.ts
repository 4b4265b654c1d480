// Test page: drives the application's campaigns controller (the one the Campaigns page and the
// frame use) over the real stores, the real sending service and the real core, for the overlaps a
// user can cause: retries while a campaign is resumed, a quit while failed recipients are retried,
// and a change of the campaign while a start waits for its sender preflight.
//
//   addSender(input, password)           adds an SMTP sender and stores its password
//   updateSender(email, fields)          changes stored fields of a sender (a closed port makes sends fail)
//   createCampaign(spec)                 a campaign with a ready template, its audience frozen
//   runWithoutPreflight(campaignId)      one run with the campaign's sender, its result handled
//   retryAllWhileResuming(campaignId)    "Retry all failed" and at once "Resume"; both settled
//   beginRetryAll(campaignId)            starts "Retry all failed" and answers at once (the retries go on)
//   retryAllFailed(campaignId)           "Retry all failed"; settled once the retries ended
//   resume(campaignId)                   "Resume" as the card asks for it; settled once the run ended
//   changeDuringScheduledStart(id, how)  the scheduler starts the due campaign; while its sender
//                                        preflight runs (made to take 3 s) the user changes the
//                                        campaign; settled
//   campaignState(campaignId)            the campaign's status, job, report records and retry message
//   runWithoutPreflight(id, n, delay)    as above, n sends at once and `delay` seconds between batches
//   runUntilSent(id, sent, n, delay)     a run the user pauses once `sent` recipients are sent
//   sendToUnaccounted()                  "Send to these recipients" of the report-gap dialog
//   damageReportPart(id, chunk)          overwrites a part of the stored report with text that is not JSON
//   startInBackground(id, n, delay)      starts a run and answers while it goes on
//   markInterrupted()                    marks runs a closed application left, as the Campaigns page does

import { SendingService, useSenderAccountsStore, type SenderAccount, type SenderAccountInput } from '../senders';
import { useCampaignRunnerStore, useCampaignStore, useDeliveryReportsStore, type Campaign, type CampaignInput } from '../campaignDomain';
import { campaignsController } from '../campaigns/page';
import { poolIdsOf, senderOf } from '../campaigns/page/campaignCheck';
import { useTemplateStore, type CampaignTemplate } from '../templateDomain';
import { addSender, senderByEmail } from './testSenders';
import { campaignOrchestrator, type DeliveryRecord, type ExecutionRequest, type ExecutionResult, type SenderRotationStrategy } from '../campaignDomain';
import { useContactStore, type ContactStatus } from '../contacts';
import { coreAcceptedSendNotes } from '../delivery/acceptedSends';
import { DEFAULT_UNSUBSCRIBE_TEXT } from '../templateDomain';

const AT = '2025-06-01T00:00:00.000Z';

// The application's alerts (the end of a run with issues) are kept for the test instead of
// blocking the window.
const alerts: string[] = [];
window.alert = (text?: unknown) => {
  alerts.push(String(text));
};
const SLOW_PREFLIGHT_MS = 3000;
const controller = campaignsController;

async function loaded(): Promise<void> {
  await Promise.all([
    useSenderAccountsStore.persist.whenHydrated(),
    useDeliveryReportsStore.persist.whenHydrated(),
    useCampaignStore.persist.whenHydrated(),
    useTemplateStore.persist.whenHydrated(),
  ]);
}

async function until(condition: () => boolean, what: string, timeoutMs = 30_000): Promise<void> {
  const started = performance.now();
  while (!condition()) {
    if (performance.now() - started > timeoutMs) throw new Error(`Timed out waiting for ${what}.`);
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
}

function template(): CampaignTemplate {
  return {
    id: 'template-control', name: 'Control note', subject: 'Hello {{firstName}}', plainTextContent: 'Hi {{firstName}}, a short note.',
    htmlContent: '', format: 'plain-text', status: 'ready', attachments: [], mergeTags: ['firstName'], previewText: '',
    senderDisplayNames: [], appendSenderSignature: false, deliveryMode: 'email', pdfEmailMessage: '', pdfFileName: '', category: '',
    purpose: 'marketing', includeComplianceFooter: false, businessName: '', postalAddress: '', unsubscribeText: 'Unsubscribe',
    createdAt: AT, updatedAt: AT,
  };
}

export interface CampaignSpec {
  name: string;
  senderEmail: string;
  recipients: string[];
  scheduledAt?: string | null;
  // Further senders of the campaign's pool (round-robin, with failover).
  poolEmails?: string[];
}

function campaignInput(spec: CampaignSpec): CampaignInput {
  const sender = senderByEmail(spec.senderEmail);
  const tpl = template();
  return {
    name: spec.name, templateId: tpl.id, templateName: tpl.name, subject: tpl.subject, previewText: '', plainTextContent: tpl.plainTextContent,
    htmlContent: '', templateFormat: 'plain-text', mergeTags: tpl.mergeTags, attachments: [], senderAccountId: sender.id,
    senderName: sender.name, senderEmail: sender.email, sendingMode: spec.poolEmails?.length ? 'pool' : 'single',
    senderPoolAccountIds: (spec.poolEmails ?? []).map((email) => senderByEmail(email).id), senderRotationStrategy: 'round-robin',
    senderFailoverEnabled: true, contactListId: 'list-control', contactList: 'Control list', recipientCount: spec.recipients.length,
    recipientSnapshot: spec.recipients.map((email, index) => ({
      contactId: `contact-control-${index}`, email, firstName: `Ann${index}`, lastName: 'Lee', company: 'Acme', phone: '', jobTitle: '',
      country: '', city: '', tags: [],
    })),
    audienceSnapshotCreatedAt: AT, scheduledAt: spec.scheduledAt ?? null, scheduledTimezone: 'UTC',
  };
}

function campaignOf(campaignId: string): Campaign | undefined {
  return useCampaignStore.getState().campaigns.find((campaign) => campaign.id === campaignId);
}

async function createCampaign(spec: CampaignSpec): Promise<string> {
  await loaded();
  if (!useTemplateStore.getState().templates.some((each) => each.id === 'template-control')) {
    useTemplateStore.setState((state) => ({ templates: [template(), ...state.templates] }));
  }
  const runner = useCampaignRunnerStore.getState();
  runner.updateSettings({ ...runner.settings, concurrentSends: 1, delaySeconds: 0 });
  const id = controller.create(campaignInput(spec));
  await Promise.all([useCampaignStore.persist.flush(), useTemplateStore.persist.flush(), useCampaignRunnerStore.persist.flush()]);
  return id;
}

async function updateSender(email: string, fields: Partial<SenderAccount>): Promise<void> {
  await loaded();
  const id = senderByEmail(email).id;
  useSenderAccountsStore.setState((state) => ({ accounts: state.accounts.map((account) => (account.id === id ? { ...account, ...fields } : account)) }));
  await useSenderAccountsStore.persist.flush();
}

// The senders a start of the campaign checks (its own first, then its pool), as a preflight that
// found them all ready hands them over.
function campaignSenders(campaign: Campaign): SenderAccount[] {
  const accounts = useSenderAccountsStore.getState().accounts;
  const primary = senderOf(campaign, accounts);
  if (!primary) throw new Error(`No sender ${campaign.senderEmail} in the store.`);
  return poolIdsOf(campaign, primary)
    .map((id) => accounts.find((account) => account.id === id))
    .filter((account): account is SenderAccount => account !== undefined);
}

function withSettings(concurrentSends: number, delaySeconds: number): void {
  const runner = useCampaignRunnerStore.getState();
  runner.updateSettings({ ...runner.settings, concurrentSends, delaySeconds });
}

async function runWithoutPreflight(campaignId: string, concurrentSends = 1, delaySeconds = 0): Promise<void> {
  await loaded();
  const campaign = campaignOf(campaignId);
  if (!campaign?.senderAccountId) throw new Error(`No campaign ${campaignId}.`);
  withSettings(concurrentSends, delaySeconds);
  await controller.startWithAccounts(campaignId, campaignSenders(campaign));
}

// A run the user pauses (as from its card) once `sent` recipients are sent; settled when it ended.
async function runUntilSent(campaignId: string, sent: number, concurrentSends: number, delaySeconds: number): Promise<void> {
  await loaded();
  const unsubscribe = useCampaignRunnerStore.subscribe((state) => {
    if ((state.jobs[campaignId]?.sentRecipients ?? 0) >= sent && controller.isRunning(campaignId)) controller.pause(campaignId);
  });
  try {
    await runWithoutPreflight(campaignId, concurrentSends, delaySeconds);
  } finally {
    unsubscribe();
  }
}

// "Send to these recipients" in the dialog of a report that cannot account for some; settled when
// that run ended.
async function sendToUnaccounted(): Promise<void> {
  await controller.sendToUnaccounted();
}

// Overwrites part `chunk` of the campaign's stored report with text that is not JSON, as a damaged
// disk would leave it.
async function damageReportPart(campaignId: string, chunk: number): Promise<string> {
  await loaded();
  await useDeliveryReportsStore.persist.flush();
  const key = `${useDeliveryReportsStore.persist.name}/${encodeURIComponent(campaignId)}/${chunk}`;
  const db = await new Promise<IDBDatabase>((resolve, reject) => {
    const request = indexedDB.open('velmora-persistent-storage');
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error);
  });
  try {
    await new Promise<void>((resolve, reject) => {
      const transaction = db.transaction('persisted-state', 'readwrite');
      const store = transaction.objectStore('persisted-state');
      const read = store.get(key);
      read.onsuccess = () => {
        if (typeof read.result !== 'string') reject(new Error(`No stored part ${key}.`));
        else store.put('{"damaged', key);
      };
      transaction.oncomplete = () => resolve();
      transaction.onerror = () => reject(transaction.error);
    });
  } finally {
    db.close();
  }
  return key;
}

async function retryAllWhileResuming(campaignId: string): Promise<void> {
  await loaded();
  const retried = controller.retryAllFailed(campaignId);
  // The user answers the final confirmation of the start, when the setting asks for one.
  const resumed = controller.requestStart(campaignId).then(() => controller.confirmStart());
  await Promise.all([retried, resumed]);
}

async function beginRetryAll(campaignId: string): Promise<void> {
  await loaded();
  void controller.retryAllFailed(campaignId);
}

// "Retry failed" of the report; settled once the retries ended.
async function retryAllFailed(campaignId: string): Promise<void> {
  await loaded();
  await controller.retryAllFailed(campaignId);
}

async function resume(campaignId: string): Promise<void> {
  await loaded();
  // The user answers the final confirmation of the start, when the setting asks for one.
  await controller.requestStart(campaignId).then(() => controller.confirmStart());
}

export type CampaignChange = 'reschedule' | 'draft' | 'complete';

async function changeDuringScheduledStart(campaignId: string, how: CampaignChange): Promise<void> {
  await loaded();
  const checkedBefore = () => {
    const campaign = campaignOf(campaignId);
    return campaign ? senderByEmail(campaign.senderEmail).lastPreflightAt : undefined;
  };
  const before = checkedBefore();
  // An SMTP sender's check is quick; a provider's can take seconds. Make this one take 3 s.
  const verify = SendingService.verifyConnection;
  SendingService.verifyConnection = async (account) => {
    await new Promise((resolve) => setTimeout(resolve, SLOW_PREFLIGHT_MS));
    return verify(account);
  };
  const detach = controller.attach();
  try {
    await until(() => controller.isStarting(campaignId), 'the scheduler to start the campaign');
    // The sender preflight is under way; give it a moment, then change the campaign.
    await new Promise((resolve) => setTimeout(resolve, 500));
    const campaign = campaignOf(campaignId);
    if (!campaign) throw new Error(`No campaign ${campaignId}.`);
    const input = campaignInput({
      name: campaign.name,
      senderEmail: campaign.senderEmail,
      recipients: campaign.recipientSnapshot.map((entry) => entry.email),
      scheduledAt: how === 'reschedule' ? new Date(Date.now() + 86_400_000).toISOString() : null,
    });
    if (how === 'complete') controller.markCompleted(campaignId);
    else await controller.edit(campaignId, input);
    // Settled: the sender check has ended (and is booked on the sender), and no start or run of
    // the campaign is under way.
    await until(
      () => checkedBefore() !== before && !controller.isStarting(campaignId) && !controller.isRunning(campaignId),
      'the start request to settle',
    );
  } finally {
    detach();
    SendingService.verifyConnection = verify;
  }
}

async function campaignState(campaignId: string) {
  await loaded();
  // What is on screen; a save that fails (a full disk) does not keep it from being read.
  const flushes = [useDeliveryReportsStore.persist.flush(), useSenderAccountsStore.persist.flush(), useCampaignStore.persist.flush()];
  await Promise.all(flushes.map((flush) => flush.catch(() => undefined)));
  const campaign = campaignOf(campaignId);
  const report = await useDeliveryReportsStore.getState().loadReport(campaignId);
  return {
    status: campaign?.status ?? null,
    job: useCampaignRunnerStore.getState().jobs[campaignId]?.status ?? null,
    pauseReason: useCampaignRunnerStore.getState().jobs[campaignId]?.pauseReason ?? null,
    records: (report?.records ?? []).map((record) => ({
      email: record.recipientEmail,
      status: record.status,
      attempts: record.attempts,
      errorType: record.lastError?.type ?? null,
      senders: record.attemptHistory.map((attempt) => attempt.senderEmail),
    })),
    sentToday: campaign ? senderByEmail(campaign.senderEmail).sentToday : null,
    preflight: campaign ? senderByEmail(campaign.senderEmail).lastPreflightMessage ?? null : null,
    retryMessage: controller.state.getState().retryMessage,
    alerts: [...alerts],
    notice: controller.state.getState().notice?.kind ?? null,
    noticeMessage: (() => {
      const notice = controller.state.getState().notice;
      return notice && 'message' in notice ? notice.message : null;
    })(),
  };
}

// Starts the campaign's run with its sender and answers at once; the run goes on (a test kills the
// application meanwhile).
async function startInBackground(campaignId: string, concurrentSends = 1, delaySeconds = 0): Promise<void> {
  await loaded();
  const campaign = campaignOf(campaignId);
  if (!campaign?.senderAccountId) throw new Error(`No campaign ${campaignId}.`);
  withSettings(concurrentSends, delaySeconds);
  void controller.startWithAccounts(campaignId, campaignSenders(campaign));
  await until(() => controller.isRunning(campaignId), 'the run to start');
}

// What the application does with a run it finds interrupted when the Campaigns page first opens.
async function markInterrupted(): Promise<void> {
  await loaded();
  await controller.markInterruptedRuns();
}

// ---- Whole runs: template modes, sender pools, PDF delivery, pause and resume, timing -----------
//
// A campaign is set up as the campaign form leaves it (a template of one of three modes, a sender
// and its pool, the audience with each recipient's own name) and run by the controller's own start
// with every sender of the campaign, as a preflight that found them all ready hands them over; a
// campaign that sent before resumes from its stored report, as the controller resumes it. What a
// run did is read where the application keeps it (the report, the senders' counters); the
// orchestrator's result and the failed attempts are read on their way to the controller, and a
// timed run also times the sending service's sends and the controller's run callbacks where they
// are called. Every call is passed on unchanged.
//
//   createRunCampaign(spec)           the campaign; a recipient with a status other than active is a
//                                     contact of that status in the contact store
//   runCampaign(campaignId, options)  one run, settled once it ended and its result was handled: the
//                                     result, every record as stored, the senders' counters before
//                                     and after, the failed attempts, the alerts it raised, and with
//                                     `timed` the timing of the run
//   storedReport(campaignId)          the campaign's stored records, in the same form

export type TemplateMode = 'email' | 'identity' | 'pdf';

export interface RunRecipient {
  email: string;
  firstName: string;
  lastName?: string;
  status?: ContactStatus;
}

export interface RunCampaignSpec {
  name: string;
  // Sender addresses: the campaign's own sender first, then the rest of its pool.
  senders: string[];
  recipients: RunRecipient[];
  // "identity": every sender-dependent piece of the message (From name, sender fields, footer,
  // signature) shows which sender sent it.
  mode: TemplateMode;
  rotationStrategy?: SenderRotationStrategy;
  failoverEnabled?: boolean;
}

function modeTemplate(mode: TemplateMode): CampaignTemplate {
  const base: CampaignTemplate = {
    ...template(),
    id: `template-run-${mode}`,
    name: `Run ${mode}`,
    format: 'html',
    unsubscribeText: DEFAULT_UNSUBSCRIBE_TEXT,
  };
  if (mode === 'identity') {
    return {
      ...base,
      subject: 'Hello {{firstName}}',
      plainTextContent: 'Hello {{firstName}},\nsent by {{senderName}} <{{senderEmail}}>.',
      htmlContent: '<p>Hello {{firstName}},</p><p>sent by {{senderName}} &lt;{{senderEmail}}&gt;.</p>',
      mergeTags: ['firstName', 'senderEmail', 'senderName'],
      includeComplianceFooter: true,
      businessName: 'Northwind',
      appendSenderSignature: true,
    };
  }
  if (mode === 'pdf') {
    return {
      ...base,
      subject: 'Your offer, {{firstName}}',
      plainTextContent: 'Hello {{firstName}}',
      htmlContent:
        '<div style="font-family:sans-serif;padding:40px"><h1 style="color:#6F1D1B">Offer for {{firstName}} {{lastName}}</h1>' +
        '<p>Prepared for {{email}}.</p></div>',
      mergeTags: ['email', 'firstName', 'lastName'],
      deliveryMode: 'pdf-attachment',
      pdfEmailMessage: 'Hello {{firstName}}, your offer is attached.',
      pdfFileName: 'Offer {{firstName}}',
    };
  }
  return {
    ...base,
    subject: 'Hello {{firstName}}',
    plainTextContent: 'Hello {{firstName}},\nthis note was written for {{email}}.',
    htmlContent: '<p>Hello <b>{{firstName}}</b>,</p><p>this note was written for {{email}}.</p>',
    mergeTags: ['email', 'firstName'],
  };
}

// A contact of the contact store with the recipient's address and the given status.
function keepContact(recipient: RunRecipient, status: ContactStatus): void {
  const contacts = useContactStore.getState();
  const address = recipient.email.trim().toLowerCase();
  let id = contacts.contacts.find((contact) => contact.email === address)?.id;
  if (!id) {
    const added = contacts.addContact({
      email: address, firstName: recipient.firstName, lastName: recipient.lastName ?? 'Tester', company: 'Acme', phone: '',
      jobTitle: '', country: '', city: '', tags: [], listIds: [],
    });
    if (!added.success) throw new Error(added.error);
    id = added.contact.id;
  }
  useContactStore.getState().updateContactStatus(id, status);
}

async function createRunCampaign(spec: RunCampaignSpec): Promise<string> {
  await loaded();
  await useContactStore.persist.whenHydrated();
  const tpl = modeTemplate(spec.mode);
  useTemplateStore.setState((state) => ({ templates: [tpl, ...state.templates.filter((each) => each.id !== tpl.id)] }));
  for (const recipient of spec.recipients) {
    if (recipient.status && recipient.status !== 'active') keepContact(recipient, recipient.status);
  }
  const [senderEmail, ...poolEmails] = spec.senders;
  const input: CampaignInput = {
    ...campaignInput({ name: spec.name, senderEmail, recipients: [], poolEmails }),
    templateId: tpl.id,
    templateName: tpl.name,
    subject: tpl.subject,
    plainTextContent: tpl.plainTextContent,
    htmlContent: tpl.htmlContent,
    templateFormat: tpl.format,
    mergeTags: tpl.mergeTags,
    senderRotationStrategy: spec.rotationStrategy ?? 'round-robin',
    senderFailoverEnabled: spec.failoverEnabled ?? true,
    contactListId: 'list-run',
    contactList: 'Run list',
    recipientCount: spec.recipients.length,
    recipientSnapshot: spec.recipients.map((recipient, index) => ({
      contactId: `contact-run-${index + 1}`, email: recipient.email, firstName: recipient.firstName, lastName: recipient.lastName ?? 'Tester',
      company: 'Acme', phone: '', jobTitle: '', country: '', city: '', tags: [],
    })),
  };
  const id = controller.create(input);
  await Promise.all([useCampaignStore.persist.flush(), useTemplateStore.persist.flush(), useContactStore.persist.flush()]);
  return id;
}

export interface CompactRecord {
  email: string;
  status: string;
  senderEmail: string;
  attempts: Array<{ senderEmail: string; status: string; errorType: string | null }>;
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

// Times a run where its work is done, each call passed on unchanged: the sending service's sends
// (the wall time with at least one in flight, and the sum of their own times), the controller's
// send callbacks (the accepted send handed to its note, and the sender counters: the rest of the
// callbacks' time), its progress callback (its saves, then its wait until the database holds a
// send that may have been delivered), and the wall time with no send in flight while an accepted
// send waits until it is noted (or its record stored).
class RunTiming {
  readonly startedAt = performance.now();
  firstSendAt: number | null = null;
  sends = 0;
  sendSumMs = 0;
  sendBusyMs = 0;
  progressMs = 0;
  storeWaitMs = 0;
  recordSavesMs = 0;
  countersMs = 0;
  acceptedStoreOnlyMs = 0;
  private inFlight = 0;
  private busySince = 0;
  private storeWaits = 0;
  private storeOnlySince: number | null = null;
  // The note hand-offs' time within the send callback going on.
  private notingMs = 0;

  private update(now: number): void {
    const storeOnly = this.inFlight === 0 && this.storeWaits > 0;
    if (storeOnly && this.storeOnlySince === null) this.storeOnlySince = now;
    if (!storeOnly && this.storeOnlySince !== null) {
      this.acceptedStoreOnlyMs += now - this.storeOnlySince;
      this.storeOnlySince = null;
    }
  }

  async send<T>(call: () => Promise<T>): Promise<T> {
    const started = performance.now();
    this.firstSendAt ??= started;
    if (this.inFlight === 0) this.busySince = started;
    this.inFlight += 1;
    this.update(started);
    try {
      return await call();
    } finally {
      const ended = performance.now();
      this.sends += 1;
      this.sendSumMs += ended - started;
      this.inFlight -= 1;
      if (this.inFlight === 0) this.sendBusyMs += ended - this.busySince;
      this.update(ended);
    }
  }

  noting<T>(call: () => T): T {
    const started = performance.now();
    try {
      return call();
    } finally {
      const spent = performance.now() - started;
      this.recordSavesMs += spent;
      this.notingMs += spent;
    }
  }

  // An accepted send's callback; the delivery ends once what it returns settles.
  accepted(call: () => void | Promise<void>): void | Promise<void> {
    this.notingMs = 0;
    const started = performance.now();
    const stored = call();
    this.countersMs += performance.now() - started - this.notingMs;
    if (!stored) return stored;
    this.storeWaits += 1;
    this.update(performance.now());
    return stored.finally(() => {
      this.storeWaits -= 1;
      this.update(performance.now());
    });
  }

  attemptFailed(call: () => void | Promise<void>): void | Promise<void> {
    const started = performance.now();
    try {
      return call();
    } finally {
      this.countersMs += performance.now() - started;
    }
  }

  progress(call: () => void | Promise<void>): void | Promise<void> {
    const started = performance.now();
    const saved = call();
    const returned = performance.now();
    this.progressMs += returned - started;
    if (!saved) return saved;
    return saved.finally(() => {
      this.storeWaitMs += performance.now() - returned;
    });
  }
}

// Watches the runs of one campaign until `stop`: the orchestrator's result, the failed attempts,
// the alerts (recorded instead of shown, so the page goes on), and with `timing` the timing.
class RunWatch {
  result: ExecutionResult | null = null;
  readonly attemptFailures: Array<{ senderEmail: string; recipientEmail: string; errorType: string | null }> = [];
  readonly alerts: string[] = [];
  private readonly restores: Array<() => void> = [];

  constructor(
    private readonly campaignId: string,
    readonly timing: RunTiming | null,
  ) {
    const execute = campaignOrchestrator.executeCampaign;
    campaignOrchestrator.executeCampaign = (request) => {
      if (request.campaign.id !== this.campaignId) return execute.call(campaignOrchestrator, request);
      return execute.call(campaignOrchestrator, this.watched(request)).then((result) => {
        this.result = result;
        return result;
      });
    };
    this.restores.push(() => (campaignOrchestrator.executeCampaign = execute));
    const alert = window.alert;
    window.alert = (message?: unknown) => void this.alerts.push(String(message));
    this.restores.push(() => (window.alert = alert));
    if (timing) {
      const send = SendingService.send;
      SendingService.send = (request) => timing.send(() => send(request));
      const record = coreAcceptedSendNotes.record;
      coreAcceptedSendNotes.record = (...args) => timing.noting(() => record.apply(coreAcceptedSendNotes, args));
      this.restores.push(() => {
        SendingService.send = send;
        coreAcceptedSendNotes.record = record;
      });
    }
  }

  private watched(request: ExecutionRequest): ExecutionRequest {
    const { onDeliverySent, onDeliveryAttemptFailed, onProgress } = request;
    const timing = this.timing;
    return {
      ...request,
      onDeliverySent: onDeliverySent && ((record) => (timing ? timing.accepted(() => onDeliverySent(record)) : onDeliverySent(record))),
      onDeliveryAttemptFailed:
        onDeliveryAttemptFailed &&
        ((failure) => {
          this.attemptFailures.push({ senderEmail: failure.sender.email, recipientEmail: failure.recipientEmail, errorType: failure.errorType ?? null });
          return timing ? timing.attemptFailed(() => onDeliveryAttemptFailed(failure)) : onDeliveryAttemptFailed(failure);
        }),
      onProgress: onProgress && ((records, summary) => (timing ? timing.progress(() => onProgress(records, summary)) : onProgress(records, summary))),
    };
  }

  stop(): void {
    for (const restore of this.restores.splice(0).reverse()) restore();
  }
}

export interface RunOptions {
  // The runner settings of the run (the user's settings: sends at once, whole seconds between batches).
  concurrentSends?: number;
  delaySeconds?: number;
  // The user pauses the run from its card once it shows this many recipients sent.
  pauseAfterSent?: number;
  timed?: boolean;
}

async function runCampaign(campaignId: string, options: RunOptions = {}) {
  await loaded();
  const campaign = campaignOf(campaignId);
  if (!campaign) throw new Error(`No campaign ${campaignId}.`);
  const senders = [...new Set(campaignSenders(campaign).map((account) => account.email))];
  const counters = () => Object.fromEntries(senders.map((email) => [email, senderByEmail(email).sentToday]));
  const sentTodayBefore = counters();
  const concurrentSends = options.concurrentSends ?? 10;
  const delaySeconds = options.delaySeconds ?? 0;
  const watch = new RunWatch(campaignId, options.timed ? new RunTiming() : null);
  let totalMs = 0;
  try {
    if (options.pauseAfterSent === undefined) await runWithoutPreflight(campaignId, concurrentSends, delaySeconds);
    else await runUntilSent(campaignId, options.pauseAfterSent, concurrentSends, delaySeconds);
    // Until the report is on disk, as the run ends for the user.
    await Promise.all([useDeliveryReportsStore.persist.flush(), useSenderAccountsStore.persist.flush()]);
    if (watch.timing) totalMs = performance.now() - watch.timing.startedAt;
  } finally {
    watch.stop();
  }
  const { result, timing } = watch;
  if (!result) {
    const notice = controller.state.getState().notice;
    throw new Error(`The controller ran no campaign${notice && 'message' in notice ? `: ${notice.message}` : '.'}`);
  }
  const report = await useDeliveryReportsStore.getState().loadReport(campaignId);
  const { preparation, summary, ...rest } = result;
  return {
    result: { ...rest, preparationStatus: preparation.status, preparedRecipients: preparation.preparedRecipients },
    summary,
    records: compact(report?.records ?? []),
    sentTodayBefore,
    sentToday: counters(),
    attemptFailures: watch.attemptFailures,
    alerts: watch.alerts,
    // preparationMs: until the first send; the rest as `RunTiming` measures it.
    timing: timing && {
      totalMs,
      preparationMs: timing.firstSendAt === null ? null : timing.firstSendAt - timing.startedAt,
      progressMs: timing.progressMs,
      countersMs: timing.countersMs,
      recordSavesMs: timing.recordSavesMs,
      storeWaitMs: timing.storeWaitMs,
      sends: timing.sends,
      sendSumMs: timing.sendSumMs,
      sendBusyMs: timing.sendBusyMs,
      acceptedStoreOnlyMs: timing.acceptedStoreOnlyMs,
    },
  };
}

async function storedReport(campaignId: string): Promise<CompactRecord[] | null> {
  await loaded();
  const report = await useDeliveryReportsStore.getState().loadReport(campaignId);
  return report ? compact(report.records) : null;
}

const api = {
  addSender,
  updateSender,
  createCampaign,
  runWithoutPreflight,
  retryAllWhileResuming,
  beginRetryAll,
  retryAllFailed,
  resume,
  changeDuringScheduledStart,
  campaignState,
  startInBackground,
  markInterrupted,
  runUntilSent,
  sendToUnaccounted,
  damageReportPart,
  // whole runs
  createRunCampaign,
  runCampaign,
  storedReport,
};

(window as unknown as { velmoraTest: typeof api }).velmoraTest = api;
document.body.dataset.ready = 'true';

export type CampaignControlTestApi = typeof api;
export type { SenderAccountInput };
