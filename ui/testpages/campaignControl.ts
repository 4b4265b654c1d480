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
import { useCampaignRunnerStore, useCampaignStore, useDeliveryReportsStore, type Campaign, type CampaignInput } from '../campaigns';
import { campaignsController } from '../campaigns/page';
import { useTemplateStore, type CampaignTemplate } from '../templates';
import { addSender, senderByEmail } from './testSenders';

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

// The campaign's senders, its own first, as a preflight that found them all ready hands them over.
function campaignSenders(campaign: Campaign): SenderAccount[] {
  const pool = campaign.senderPoolAccountIds ?? [];
  const accounts = useSenderAccountsStore.getState().accounts;
  return [senderByEmail(campaign.senderEmail), ...pool.map((id) => accounts.find((account) => account.id === id)).filter((a): a is SenderAccount => !!a)];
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

const api = {
  addSender,
  updateSender,
  createCampaign,
  runWithoutPreflight,
  retryAllWhileResuming,
  beginRetryAll,
  resume,
  changeDuringScheduledStart,
  campaignState,
  startInBackground,
  markInterrupted,
  runUntilSent,
  sendToUnaccounted,
  damageReportPart,
};

(window as unknown as { velmoraTest: typeof api }).velmoraTest = api;
document.body.dataset.ready = 'true';

export type CampaignControlTestApi = typeof api;
export type { SenderAccountInput };
