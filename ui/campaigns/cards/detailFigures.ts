// Figures of the campaign details view: the recipients table and its filters, the recipient
// timeline, the sender groups of the Sender pool tab and the activity feed.

import type { Campaign } from '../../campaignDomain/types';
import type { DeliveryRecord, DeliveryReport, DeliveryStatus } from '../../delivery/deliveryTypes';
import { countOutcomes, outcomeClass, ratePercent, recordOutcome } from '../../delivery/outcomeCounts';
import { isFailedClass } from '../report';
import { searchNeedle, searchTexts } from '../../kit';

// ---- Recipients tab ----

export type RecipientStatusFilter = 'all' | 'sent' | 'delivered' | 'replied' | 'failed' | 'bounced' | 'skipped' | 'queued';

export const RECIPIENT_STATUS_FILTERS: readonly { value: RecipientStatusFilter; label: string }[] = [
  { value: 'all', label: 'All' },
  { value: 'sent', label: 'Accepted' },
  { value: 'delivered', label: 'Delivered' },
  { value: 'replied', label: 'Replied' },
  { value: 'failed', label: 'Failed' },
  { value: 'bounced', label: 'Bounced' },
  { value: 'skipped', label: 'Skipped' },
  { value: 'queued', label: 'Pending' },
];

export interface RecipientFilters {
  search: string;
  status: RecipientStatusFilter;
  sender: string; // 'all' or a sender address-or-name
  provider: string; // 'all' or a provider label
}

export const NO_RECIPIENT_FILTERS: RecipientFilters = { search: '', status: 'all', sender: 'all', provider: 'all' };

export function senderOfRecord(record: DeliveryRecord): string {
  return record.senderEmail || record.senderName;
}

function distinct(values: string[]): string[] {
  return [...new Set(values)];
}

export function senderOptions(records: readonly DeliveryRecord[]): string[] {
  return distinct(records.map(senderOfRecord));
}

export function providerOptions(records: readonly DeliveryRecord[]): string[] {
  return distinct(records.map((record) => record.providerLabel));
}

// The lower-cased text the Recipients tab's search looks through, made once per record.
export const recipientSearchTexts = searchTexts((record: DeliveryRecord) => [
  record.recipientName,
  record.recipientEmail,
  record.senderName,
  record.senderEmail,
  record.providerLabel,
  record.renderedSubject,
  record.status,
]);

export function visibleRecipientRecords(records: readonly DeliveryRecord[], filters: RecipientFilters): readonly DeliveryRecord[] {
  const needle = searchNeedle(filters.search);
  if (filters.status === 'all' && filters.sender === 'all' && filters.provider === 'all' && needle === '') return records;
  return records.filter((record) => {
    if (filters.status !== 'all' && record.status !== filters.status) return false;
    if (filters.sender !== 'all' && senderOfRecord(record) !== filters.sender) return false;
    if (filters.provider !== 'all' && record.providerLabel !== filters.provider) return false;
    return recipientSearchTexts.matches(record, needle);
  });
}

export interface RecipientTiles {
  recipients: number;
  accepted: number;
  failed: number;
  // Failed records in doubt: handed over, never confirmed.
  unconfirmed: number;
  replied: number;
  pending: number;
}

export function recipientTiles(records: readonly DeliveryRecord[]): RecipientTiles {
  const outcomes = countOutcomes(records);
  return {
    recipients: outcomes.recipients,
    accepted: outcomes.accepted,
    failed: outcomes.failed,
    unconfirmed: outcomes.unconfirmed,
    replied: outcomes.replied,
    pending: outcomes.pending,
  };
}

const RECIPIENT_STATUS_LABELS: Record<DeliveryStatus, string> = {
  queued: 'Queued',
  preparing: 'Preparing',
  sending: 'Sending',
  sent: 'Accepted',
  delivered: 'Delivered',
  failed: 'Failed',
  bounced: 'Bounced',
  replied: 'Replied',
  skipped: 'Skipped',
  cancelled: 'Cancelled',
};

export function recipientStatusLabel(record: Pick<DeliveryRecord, 'status' | 'providerTransport'>): string {
  if (record.status === 'sent' && record.providerTransport === 'api') return 'Accepted via API';
  return RECIPIENT_STATUS_LABELS[record.status] ?? record.status;
}

export function finalRecipientTime(record: DeliveryRecord): string | null {
  return record.repliedAt || record.deliveredAt || record.sentAt || record.failedAt || null;
}

// ---- Recipient timeline ----

export type TimelineStepState = 'complete' | 'failed' | 'pending';

export interface TimelineStep {
  label: string;
  time: string | null;
  state: TimelineStepState;
}

export function timelineSteps(record: DeliveryRecord): TimelineStep[] {
  const failed = isFailedClass(record.status);
  const outcomeTime = record.failedAt || record.sentAt || null;
  const doneWhen = (time: string | null | undefined): TimelineStepState => (time ? 'complete' : 'pending');
  return [
    { label: 'Queued', time: record.queuedAt || null, state: 'complete' },
    { label: 'Sending started', time: record.startedAt, state: doneWhen(record.startedAt) },
    {
      label: failed ? 'Delivery failed' : 'Accepted by provider',
      time: outcomeTime,
      state: outcomeTime ? (failed ? 'failed' : 'complete') : 'pending',
    },
    { label: 'Delivered', time: record.deliveredAt, state: doneWhen(record.deliveredAt) },
    { label: 'Reply received', time: record.repliedAt, state: doneWhen(record.repliedAt) },
  ];
}

// ---- Sender pool tab ----

export interface PoolSenderGroup {
  key: string;
  name: string;
  email: string;
  providerLabel: string;
  transport: string;
  authentication: string;
  attempts: number;
  accepted: number;
  failed: number;
  replied: number;
  successRate: number;
  records: DeliveryRecord[];
}

export function wasTried(record: DeliveryRecord): boolean {
  return record.attempts > 0 || (record.attemptHistory?.length ?? 0) > 0 || outcomeClass(record.status) === 'accepted';
}

export function senderGroupKey(record: Pick<DeliveryRecord, 'senderAccountId' | 'senderEmail' | 'senderName'>): string {
  return record.senderAccountId || record.senderEmail || record.senderName || 'unknown';
}

const addressOrder = new Intl.Collator();

export function poolSenderGroups(records: readonly DeliveryRecord[]): PoolSenderGroup[] {
  const groups = new Map<string, PoolSenderGroup>();
  for (const record of records) {
    if (!wasTried(record)) continue;
    const key = senderGroupKey(record);
    let group = groups.get(key);
    if (!group) {
      group = {
        key,
        name: record.senderName || 'Unnamed sender',
        email: record.senderEmail || 'No email',
        providerLabel: record.providerLabel || 'Provider',
        transport: record.providerTransport || 'unknown',
        authentication: record.providerAuthentication || 'unknown',
        attempts: 0,
        accepted: 0,
        failed: 0,
        replied: 0,
        successRate: 0,
        records: [],
      };
      groups.set(key, group);
    }
    group.attempts += Math.max(0, record.attempts);
    // A send in doubt is neither accepted nor failed.
    const outcome = recordOutcome(record);
    if (outcome === 'accepted') group.accepted += 1;
    if (outcome === 'failed') group.failed += 1;
    if (record.status === 'replied') group.replied += 1;
    group.records.push(record);
  }
  const list = [...groups.values()];
  for (const group of list) group.successRate = ratePercent(group.accepted, group.records.length);
  return list.sort((a, b) => b.accepted - a.accepted || addressOrder.compare(a.email, b.email));
}

// ---- Activity tab ----

export type ActivityCategory = 'campaign' | 'recipient';
export type ActivityTone = 'neutral' | 'success' | 'warning' | 'danger';
export type ActivityKind = 'created' | 'edited' | 'started' | 'accepted' | 'failed' | 'completed';

export interface ActivityEvent {
  id: string;
  title: string;
  category: ActivityCategory;
  tone: ActivityTone;
  kind: ActivityKind;
  description: string;
  meta: string | null;
  time: string;
}

function earliest(times: (string | null | undefined)[]): string | null {
  let found: string | null = null;
  for (const time of times) if (time && (found === null || time < found)) found = time;
  return found;
}

function latest(times: (string | null | undefined)[]): string | null {
  let found: string | null = null;
  for (const time of times) if (time && (found === null || time > found)) found = time;
  return found;
}

function recipientLine(record: DeliveryRecord): string {
  return `${record.recipientName} <${record.recipientEmail}>`;
}

export function activityEvents(campaign: Campaign, report: DeliveryReport | null | undefined): ActivityEvent[] {
  const events: ActivityEvent[] = [
    {
      id: `${campaign.id}-created`,
      title: 'Campaign created',
      category: 'campaign',
      tone: 'neutral',
      kind: 'created',
      description: 'The campaign draft and recipient snapshot were created.',
      meta: campaign.name,
      time: campaign.createdAt,
    },
  ];
  if (campaign.updatedAt !== campaign.createdAt) {
    events.push({
      id: `${campaign.id}-updated`,
      title: 'Campaign updated',
      category: 'campaign',
      tone: 'neutral',
      kind: 'edited',
      description: 'Campaign settings or content were updated.',
      meta: campaign.subject,
      time: campaign.updatedAt,
    });
  }
  if (report) {
    const records = report.records;
    const started = earliest(records.map((record) => record.startedAt || record.queuedAt));
    if (started) {
      events.push({
        id: `${campaign.id}-started`,
        title: 'Campaign sending started',
        category: 'campaign',
        tone: 'success',
        kind: 'started',
        description: 'The campaign runner began processing recipients.',
        meta: `${report.summary.total} recipients`,
        time: started,
      });
    }
    for (const record of records) {
      const acceptedAt = record.repliedAt || record.deliveredAt || record.sentAt;
      if (acceptedAt) {
        const title =
          record.status === 'replied' ? 'Recipient replied' : record.status === 'delivered' ? 'Message delivered' : 'Provider accepted message';
        events.push({
          id: `${record.id}-accepted`,
          title,
          category: 'recipient',
          tone: 'success',
          kind: 'accepted',
          description: recipientLine(record),
          meta: `${record.providerLabel} · ${record.senderEmail || record.senderName}`,
          time: acceptedAt,
        });
      }
      if (record.failedAt) {
        events.push({
          id: `${record.id}-failed`,
          title: 'Delivery attempt failed',
          category: 'recipient',
          tone: 'danger',
          kind: 'failed',
          description: recipientLine(record),
          meta: record.lastError?.message || record.providerLabel,
          time: record.failedAt,
        });
      }
    }
    const completedAt = latest(records.map((record) => record.repliedAt || record.deliveredAt || record.sentAt || record.failedAt));
    if (report.summary.remaining === 0 && completedAt) {
      events.push({
        id: `${campaign.id}-completed`,
        title: 'Campaign completed',
        category: 'campaign',
        tone: report.summary.failed > 0 ? 'warning' : 'success',
        kind: 'completed',
        description: 'All stored recipients were processed.',
        meta: `${report.summary.processed}/${report.summary.total} processed`,
        time: completedAt,
      });
    }
  }
  return events.sort((a, b) => (a.time < b.time ? 1 : a.time > b.time ? -1 : 0));
}

export type ActivityFilter = 'all' | ActivityCategory;

export interface ActivityTiles {
  total: number;
  campaign: number;
  recipient: number;
  successful: number;
  errors: number;
}

export function activityTiles(events: readonly ActivityEvent[]): ActivityTiles {
  return {
    total: events.length,
    campaign: events.filter((event) => event.category === 'campaign').length,
    recipient: events.filter((event) => event.category === 'recipient').length,
    successful: events.filter((event) => event.tone === 'success').length,
    errors: events.filter((event) => event.tone === 'danger').length,
  };
}
