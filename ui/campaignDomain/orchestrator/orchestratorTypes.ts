// What the campaign orchestrator takes and gives: the requests of a preparation, a run and a
// retry, their results, and the services a run works through.

import type { EmailAttachmentInput, SendEmailRequest, SendEmailResult, SendErrorType, SenderAccount } from '../../senders';
import type { PickedEmailAttachment } from '../../templateDomain';
import type { Contact } from '../../contacts';
import type { DeliveryMode, DeliveryRecord, DeliverySummary, QueueItem } from '../../delivery/deliveryTypes';
import type { RenderInput, RenderTemplate, RenderedMessage } from '../renderer/messageRenderer';
import type { Campaign, SenderRotationStrategy } from '../types';
import { UNREACHABLE_SENDS_BEFORE_REST as UNREACHABLE_SENDS_IN_A_ROW } from './senderRotation';

export interface PreparationRequest {
  campaign: Pick<Campaign, 'id' | 'attachments'>;
  contacts: readonly Contact[];
  template: RenderTemplate;
  sender: SenderAccount;
  maxAttempts?: number;
  failOnUnresolvedTags?: boolean;
}

export interface PreparedDelivery {
  deliveryId: string;
  campaignId: string;
  contactId: string;
  recipientEmail: string;
  recipientName: string;
  subject: string;
  plainText: string;
  html: string;
  senderName: string;
  deliveryMode: DeliveryMode;
  pdfEmailMessage: string;
  pdfFileName: string;
  pdfHtml: string;
  unresolvedTags: string[];
  usedMergeTags: string[];
}

export type PreparationStatus = 'prepared' | 'partially-prepared' | 'failed';

export interface PreparationResult {
  campaignId: string;
  status: PreparationStatus;
  queueItem: QueueItem | undefined;
  deliveries: PreparedDelivery[];
  totalRecipients: number;
  preparedRecipients: number;
  skippedRecipients: number;
  failedRecipients: number;
  summary: DeliverySummary;
  startedAt: string;
  completedAt: string;
}

export interface AttemptFailure {
  sender: SenderAccount;
  recipientEmail: string;
  errorType: SendErrorType | undefined;
  message: string;
}

export interface ExecutionRequest extends PreparationRequest {
  senderPool?: readonly SenderAccount[];
  rotationStrategy?: SenderRotationStrategy;
  failoverEnabled?: boolean;
  resumeRecords?: readonly DeliveryRecord[];
  // The campaign sent before, so its stored records must account for its audience even when
  // none were given (the report was lost). Implied by non-empty `resumeRecords`.
  reportExpected?: boolean;
  // What a resumed run does with audience recipients its records cannot account for: "stop"
  // (default) ends the run before any send and names how many are in doubt; "send" gives them
  // new records and sends to them with the rest.
  unaccountedRecipients?: 'stop' | 'send';
  // The name of the run's notes: each send then names its record, and the core notes the
  // hand-over just before the end of the message reaches the server. A send whose hand-over cannot
  // be noted is not made, and the run pauses ("storage").
  handOverRun?: string;
  concurrentSends?: number;
  sendDelayMs?: number;
  stopOnAuthenticationError?: boolean;
  stopOnRateLimit?: boolean;
  // The callbacks are awaited where they are called. A delivery ends once its callbacks have
  // settled; at no delay the run keeps at most the batch size of deliveries going at once (see
  // `executeCampaign`), so a caller that settles `onDeliverySent` once the record is stored, and
  // `onProgress` once the records it got that may have reached their recipient are stored, never
  // has more than the batch size of sends that a crash could repeat.
  onDeliverySent?: (record: DeliveryRecord) => void | Promise<void>;
  onDeliveryAttemptFailed?: (failure: AttemptFailure) => void | Promise<void>;
  onProgress?: (records: readonly DeliveryRecord[], summary: DeliverySummary) => void | Promise<void>;
}

export type ExecutionStatus = 'sent' | 'partially-sent' | 'failed' | 'cancelled';
// "network": every sender left stopped answering; "report-incomplete": the stored report cannot
// account for some of the audience (see `unaccountedRecipients`); "storage": a send could not be
// recorded where the application keeps its data (a full disk), so the run stopped before sending
// more.
export type PauseReason = 'user' | 'daily-limit' | 'authentication' | 'rate-limit' | 'network' | 'report-incomplete' | 'storage';

export interface ExecutionResult {
  campaignId: string;
  status: ExecutionStatus;
  preparation: PreparationResult;
  sentRecipients: number;
  failedRecipients: number;
  skippedRecipients: number;
  summary: DeliverySummary;
  startedAt: string;
  completedAt: string;
  pauseReason?: PauseReason;
  pauseMessage?: string;
  // With "report-incomplete": the audience recipients the stored records do not account for.
  unaccountedRecipients?: number;
}

export interface RetryRequest {
  record: DeliveryRecord;
  sender: SenderAccount;
  attachments?: readonly EmailAttachmentInput[];
  // The campaign's template and contacts: a record rendered for another sender is rendered again
  // for this one. Without them the saved content is sent as it is.
  template?: RenderTemplate;
  contacts?: readonly Contact[];
  // The name the retry's notes go under: the send names its record, and the core notes its
  // hand-over (see `ExecutionRequest.handOverRun`).
  handOverRun?: string;
}

export interface RetryResult {
  success: boolean;
  record: DeliveryRecord;
  message: string;
}

export const PAUSE_MESSAGES = {
  userBeforeStart: 'The campaign was paused before the next recipient was started.',
  userBeforeBatch:
    'The campaign was paused safely. Any messages already in the active batch were allowed to settle; queued recipients remain ready to resume.',
  dailyLimit: 'All sender accounts in the pool have reached their configured daily capacity or are unavailable.',
  authentication: 'Velmora paused the campaign because every available sender failed authentication.',
  rateLimit: 'Velmora paused the campaign because every available sender reached a provider rate or quota limit.',
  userFinalization:
    'Velmora paused finalization because one or more recipients were still non-terminal after the active batch settled. Resume the campaign to continue safely.',
} as const;

// What a send that could not be recorded says about why; `cause` is the core's or the store's text.
function storageCause(cause: string): string {
  const detail = cause.replace(/^Velmora did not send this message because it could not note the hand-over first:\s*/, '').trim();
  return detail === '' ? '' : ` ${detail}`;
}

// The pause of a run whose sends could not be recorded.
export function storagePauseMessage(cause: string): string {
  return `Velmora paused the campaign because it could not record its sends where it keeps its data.${storageCause(cause)} Free some disk space, then resume the campaign: nobody is sent twice.`;
}

// A retry that was not sent because it could not be recorded.
export function storageRetryMessage(cause: string): string {
  return `Velmora did not send this retry because it could not record it where it keeps its data.${storageCause(cause)} Free some disk space, then retry.`;
}

export function unreachableSendersMessage(senders: readonly { email: string }[]): string {
  const names = senders.map((account) => account.email).join(', ');
  return (
    `Velmora paused the campaign because no available sender can be reached: ${names} did not answer ` +
    `${UNREACHABLE_SENDS_IN_A_ROW} sends in a row and rests for the rest of this run. ` +
    'Check the sender\'s server and connection, then resume the campaign.'
  );
}

export function unaccountedRecipientsMessage(unaccounted: number, total: number): string {
  const whom = unaccounted === 1 ? '1 recipient' : `${unaccounted} recipients`;
  return (
    `The saved delivery report of this campaign cannot account for ${whom} of ${total}: it holds no ` +
    'record of them (it may have been damaged or lost, or the audience changed), so Velmora cannot tell ' +
    'whether they were sent already. Nothing was sent. Choose whether to send to them now or to start the campaign over.'
  );
}

// ---- the services a run works through (the real ones by default; tests script them) -----------

export interface OrchestratorSendingService {
  checkReadiness(account: SenderAccount): { ready: boolean; message: string };
  send(request: SendEmailRequest): Promise<SendEmailResult>;
}

export interface OrchestratorPdfService {
  createPdfAttachment(html: string, fileName: string): Promise<PickedEmailAttachment>;
  removePdfAttachment(attachment: PickedEmailAttachment | null | undefined): Promise<void>;
}

export interface OrchestratorClock {
  now(): Date;
  sleep(ms: number): Promise<void>;
}

export interface OrchestratorServices {
  sending: OrchestratorSendingService;
  pdf: OrchestratorPdfService;
  render: (input: RenderInput) => RenderedMessage;
  clock: OrchestratorClock;
}

export const systemClock: OrchestratorClock = {
  now: () => new Date(),
  sleep: (ms) => new Promise((resolve) => setTimeout(resolve, ms)),
};
