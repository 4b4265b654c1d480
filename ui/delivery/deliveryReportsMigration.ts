// Reading stored delivery reports: the migration from other versions and the shape check.
// Records that load are sealed in place (deliveryRecords.ts), so they are the very objects the
// database parts were parsed into and an unchanged chunk is never written back.

import { isPlainObject, UnusableStoredState, type Checked } from '../platform/storage';
import { completeRecord, sealList, sealRecord } from './deliveryRecords';
import { copySummary, isDeliverySummary, summarizeDeliveries } from './deliverySummary';
import { DELIVERY_STATUSES, type DeliveryRecord, type DeliveryReport, type MailboxScanWindow } from './deliveryTypes';
import type { DeliveryReportsPersistedState } from './deliveryReportsLayout';
import { unconfirmedOf } from './reportIndexes';
import { isCurrentSentDays, readReportSummary, sentDaysOf, type ReportSummary } from './reportSummaries';

type Check = (value: unknown) => boolean;
const isString: Check = (value) => typeof value === 'string';
const isNullableString: Check = (value) => value === null || typeof value === 'string';
const isCount: Check = (value) => typeof value === 'number' && Number.isInteger(value) && value >= 0;
const isStringList: Check = (value) => Array.isArray(value) && value.every(isString);
const optional = (check: Check): Check => (value) => value === undefined || check(value);
const statuses = new Set<string>(DELIVERY_STATUSES);

const isAttempt: Check = (value) =>
  isPlainObject(value) && isString(value.id) && isCount(value.sequence) && isString(value.status) && isString(value.startedAt);

const isDeliveryError: Check = (value) => isPlainObject(value) && isString(value.type) && isString(value.message);

// The fields a stored record must have, of the right type, and the ones it may lack (completed
// with a new record's values) but may not hold with another type.
const RECORD_SHAPE: Record<string, Check> = {
  id: (value) => typeof value === 'string' && value !== '',
  campaignId: isString,
  contactId: isString,
  recipientEmail: isString,
  recipientName: isString,
  status: (value) => typeof value === 'string' && statuses.has(value),
  attempts: isCount,
  maxAttempts: (value) => isCount(value) && (value as number) >= 1,
  queuedAt: isString,
  updatedAt: isString,
  providerId: optional(isNullableString),
  providerLabel: optional(isString),
  providerTransport: optional(isString),
  providerAuthentication: optional(isString),
  senderAccountId: optional(isNullableString),
  senderName: optional(isString),
  senderEmail: optional(isString),
  attemptHistory: optional((value) => Array.isArray(value) && value.every(isAttempt)),
  startedAt: optional(isNullableString),
  sentAt: optional(isNullableString),
  deliveredAt: optional(isNullableString),
  failedAt: optional(isNullableString),
  bouncedAt: optional(isNullableString),
  bounceType: optional(isNullableString),
  bounceCategory: optional(isNullableString),
  bounceEventId: optional(isNullableString),
  repliedAt: optional(isNullableString),
  replyType: optional(isNullableString),
  replySubject: optional(isNullableString),
  replyPreview: optional(isNullableString),
  replyEventId: optional(isNullableString),
  lastError: optional((value) => value === null || isDeliveryError(value)),
  renderedSubject: optional(isString),
  renderedPlainText: optional(isString),
  renderedHtml: optional(isString),
  renderedSenderName: optional(isString),
  deliveryMode: optional(isString),
  renderedPdfEmailMessage: optional(isString),
  renderedPdfFileName: optional(isString),
  renderedPdfHtml: optional(isString),
  unresolvedTags: optional(isStringList),
  usedMergeTags: optional(isStringList),
};

const SHAPE_ENTRIES = Object.entries(RECORD_SHAPE);

export function isStoredDeliveryRecord(value: unknown): value is DeliveryRecord {
  if (!isPlainObject(value)) return false;
  for (const [field, check] of SHAPE_ENTRIES) if (!check(value[field])) return false;
  return true;
}

// A stored record with every field present and in the complete form: sealed as it is.
function isComplete(record: Record<string, unknown>): boolean {
  for (const field of Object.keys(RECORD_SHAPE)) if (record[field] === undefined) return false;
  return record.deliveryMode === 'email' || record.deliveryMode === 'pdf-attachment';
}

export function loadRecord(record: DeliveryRecord): DeliveryRecord {
  return isComplete(record as unknown as Record<string, unknown>) ? sealRecord(record) : completeRecord(record);
}

function eventIds(value: unknown): string[] {
  return Array.isArray(value) ? value.filter((id): id is string => typeof id === 'string') : [];
}

// The stored scan windows, or null when the value is no map of windows.
function scanWindows(value: unknown): Record<string, MailboxScanWindow> | null {
  if (!isPlainObject(value)) return null;
  const windows: Record<string, MailboxScanWindow> = {};
  for (const [accountId, window] of Object.entries(value)) {
    if (!isPlainObject(window)) continue;
    windows[accountId] = { bounceEventIds: eventIds(window.bounceEventIds), replyEventIds: eventIds(window.replyEventIds) };
  }
  return windows;
}

// Any other version: every report's records completed and its summary recomputed; missing event
// id lists become empty.
export function migrateDeliveryReportsState(state: Record<string, unknown>): Record<string, unknown> {
  const migrated: Record<string, unknown> = { ...state };
  if (isPlainObject(state.reports)) {
    const reports: Record<string, unknown> = {};
    for (const [campaignId, report] of Object.entries(state.reports)) {
      if (!isPlainObject(report) || !Array.isArray(report.records)) {
        reports[campaignId] = report;
        continue;
      }
      const records = report.records.map((record) => (isStoredDeliveryRecord(record) ? completeRecord(record) : record));
      const valid = records.filter(isStoredDeliveryRecord);
      reports[campaignId] = { ...report, records, summary: summarizeDeliveries(valid) };
    }
    migrated.reports = reports;
  }
  migrated.processedMailboxEventIds = eventIds(state.processedMailboxEventIds);
  migrated.processedReplyEventIds = eventIds(state.processedReplyEventIds);
  migrated.mailboxScanWindows = scanWindows(state.mailboxScanWindows) ?? {};
  return migrated;
}

// The stored records of one report that have the right shape, completed and sealed; the others are
// handed to `reject`.
export function checkedRecords(stored: readonly unknown[], reject: (record: unknown) => void): DeliveryRecord[] {
  const records: DeliveryRecord[] = [];
  for (const record of stored) {
    if (isStoredDeliveryRecord(record)) records.push(loadRecord(record));
    else reject(record);
  }
  return records;
}

// A loaded report's summary: the stored one when it is sound and all records loaded, else counted
// again from the records.
export function loadedSummary(stored: unknown, records: readonly DeliveryRecord[], lost: boolean) {
  return !lost && isDeliverySummary(stored) && stored.total === records.length ? copySummary(stored) : summarizeDeliveries(records);
}

export function checkDeliveryReportsState(state: Record<string, unknown>): Checked<DeliveryReportsPersistedState> {
  const rejected: unknown[] = [];
  const checked: Partial<DeliveryReportsPersistedState> = {};
  const storedHeads = isPlainObject(state.summaries) ? state.summaries : {};
  const summaries: Record<string, ReportSummary> = {};
  if (state.reports !== undefined) {
    if (!isPlainObject(state.reports)) throw new UnusableStoredState('The stored "reports" is not a map of reports.');
    const reports: Record<string, DeliveryReport> = {};
    for (const [campaignId, report] of Object.entries(state.reports)) {
      if (!isPlainObject(report) || !Array.isArray(report.records)) {
        rejected.push({ campaignId, report });
        continue;
      }
      let lost = false;
      const records = checkedRecords(report.records, (record) => {
        rejected.push(record);
        lost = true;
      });
      const summary = loadedSummary(report.summary, records, lost);
      const loaded: DeliveryReport = {
        campaignId: typeof report.campaignId === 'string' ? report.campaignId : campaignId,
        records: sealList(records),
        summary,
        savedAt: typeof report.savedAt === 'string' ? report.savedAt : new Date().toISOString(),
      };
      reports[campaignId] = loaded;
      const head = readReportSummary(campaignId, storedHeads[campaignId]);
      const sound = head && head.savedAt === loaded.savedAt && head.summary.total === summary.total && !lost;
      summaries[campaignId] = {
        campaignId: loaded.campaignId,
        summary,
        savedAt: loaded.savedAt,
        sentDays: sound && isCurrentSentDays(head.sentDays) ? head.sentDays : sentDaysOf(loaded.records),
        unconfirmed: unconfirmedOf(loaded.records),
      };
    }
    checked.reports = reports;
  }
  // The reports whose records are read on demand: their heads.
  for (const [campaignId, value] of Object.entries(storedHeads)) {
    if (Object.hasOwn(summaries, campaignId)) continue;
    const head = readReportSummary(campaignId, value);
    // A head that cannot be read is counted again from the records, once they are read.
    summaries[campaignId] = head ?? { campaignId, summary: summarizeDeliveries([]), savedAt: '', sentDays: null, unconfirmed: null };
  }
  if (state.reports !== undefined || state.summaries !== undefined) checked.summaries = summaries;
  for (const field of ['processedMailboxEventIds', 'processedReplyEventIds'] as const) {
    const value = state[field];
    if (value === undefined) continue;
    if (!Array.isArray(value)) {
      rejected.push({ [field]: value });
      checked[field] = [];
      continue;
    }
    const ids = eventIds(value);
    if (ids.length !== value.length) rejected.push({ [field]: value.filter((id) => typeof id !== 'string') });
    checked[field] = ids;
  }
  if (state.mailboxScanWindows !== undefined) {
    const windows = scanWindows(state.mailboxScanWindows);
    if (!windows) rejected.push({ mailboxScanWindows: state.mailboxScanWindows });
    checked.mailboxScanWindows = windows ?? {};
  }
  return { state: checked, rejected };
}
