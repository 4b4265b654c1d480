// The persisted delivery report of every campaign, and the application of mailbox events (bounces
// and replies) to delivery records, each event once.
//
// Saves of a running campaign and mailbox events never undo each other: an event changes the
// stored record, and until a save of that campaign's records carries the event itself (the run
// took its records from the stored report again) every save keeps the event's changes on the
// record, as long as the record is still in a status the event applies to.
//
// The applied event ids are kept to the last 2,000 of each kind, and beyond that every id that a
// sender's latest mailbox sync saw (its scan window): however many senders are synced, an event
// still in any sender's window is never forgotten, so it is never applied a second time.
//
// Events are applied only once the stored reports are loaded: before that (or while they cannot be
// read) a reconcile answers "not processed" and remembers nothing, so the next mailbox sync, which
// sees the same messages again, applies them.

import { createPersistedStore, deliveryReportsStorage, type IndexedDbStateStorage, type PersistedStore } from '../platform/storage';
import { completeRecord, isSealedList, sealList } from './deliveryRecords';
import { copySummary } from './deliverySummary';
import { deliveryReportsLayout, DELIVERY_REPORT_CHUNK_SIZE, type DeliveryReportsPersistedState } from './deliveryReportsLayout';
import { checkDeliveryReportsState, migrateDeliveryReportsState } from './deliveryReportsMigration';
import {
  applyBounce,
  applyReply,
  BOUNCE_ELIGIBLE,
  carriesUnknownEvent,
  findEventRecord,
  isHumanReply,
  keepAppliedEvents,
  REPLY_ELIGIBLE,
} from './mailboxEvents';
import { append, positionOf, replaceAt, summaryOf } from './reportIndexes';
import {
  DELIVERY_REPORTS_STORAGE_VERSION,
  PROCESSED_EVENT_ID_LIMIT,
  type DeliveryRecord,
  type DeliveryReport,
  type DeliveryStatus,
  type DeliverySummary,
  type MailboxBounceEvent,
  type MailboxReplyEvent,
  type MailboxScanWindow,
  type ReconciliationResult,
} from './deliveryTypes';

export interface DeliveryReportsState extends DeliveryReportsPersistedState {
  saveReport: (campaignId: string, records: readonly DeliveryRecord[], summary: DeliverySummary) => void;
  updateRecord: (campaignId: string, record: DeliveryRecord) => void;
  reconcileBounce: (event: MailboxBounceEvent) => ReconciliationResult;
  reconcileReply: (event: MailboxReplyEvent) => ReconciliationResult;
  deleteReport: (campaignId: string) => void;
  // The event ids one sender's sync just saw; they stay remembered while they are in its window.
  rememberScanWindow: (accountId: string, window: MailboxScanWindow) => void;
}

export interface DeliveryReportsStoreOptions {
  // The database adapter; the store keeps its data under the adapter's own key.
  storage?: IndexedDbStateStorage;
  chunkSize?: number;
}

const rememberedSets = new WeakMap<readonly string[], Set<string>>();

function remembered(ids: readonly string[]): Set<string> {
  let set = rememberedSets.get(ids);
  if (!set) {
    set = new Set(ids);
    rememberedSets.set(ids, set);
  }
  return set;
}

const NOTHING_KEPT: ReadonlySet<string> = new Set();

// The list with `id` appended, holding the last PROCESSED_EVENT_ID_LIMIT ids and, before them,
// only the ids in `kept` (those of the senders' scan windows).
export function rememberEventId(ids: readonly string[], id: string, kept: ReadonlySet<string> = NOTHING_KEPT): string[] {
  const next = [...ids, id];
  const cut = next.length - PROCESSED_EVENT_ID_LIMIT;
  if (cut <= 0) return next;
  return next.filter((each, index) => index >= cut || kept.has(each));
}

type EventIdList = 'processedMailboxEventIds' | 'processedReplyEventIds';

// Every id in a sender's scan window, of the given kind.
function windowIds(windows: Readonly<Record<string, MailboxScanWindow>>, list: EventIdList): Set<string> {
  const ids = new Set<string>();
  for (const window of Object.values(windows)) {
    for (const id of list === 'processedMailboxEventIds' ? window.bounceEventIds : window.replyEventIds) ids.add(id);
  }
  return ids;
}

function cleanIds(ids: readonly string[]): string[] {
  return [...new Set(ids.filter((id): id is string => typeof id === 'string').map((id) => id.trim()).filter((id) => id !== ''))];
}

function notProcessed(humanReply?: boolean): ReconciliationResult {
  const result: ReconciliationResult = { processed: false, matchedRecords: 0, matchedCampaignIds: [], matchedContactIds: [] };
  if (humanReply !== undefined) result.humanReply = humanReply;
  return result;
}

// The records as the store keeps them: a sealed list (deliveryRecords.ts) is kept as it is; any
// other list is copied, its records completed and sealed.
export function ownedRecords(records: readonly DeliveryRecord[]): readonly DeliveryRecord[] {
  return isSealedList(records) ? records : sealList(records.map(completeRecord));
}

// A record changed by an event, remembered until a save of its campaign carries the event.
interface AppliedEvent {
  record: DeliveryRecord;
  position: number;
}

export function createDeliveryReportsStore(options: DeliveryReportsStoreOptions = {}): PersistedStore<DeliveryReportsState> {
  const storage = options.storage ?? deliveryReportsStorage;
  // Per campaign, by record id.
  const appliedEvents = new Map<string, Map<string, AppliedEvent>>();
  let hydrated = (): boolean => false;

  // `records` with the changes of the events applied since the run took its records from the
  // stored report; entries the records have caught up with, or moved on from, are dropped.
  function keepEvents(campaignId: string, records: readonly DeliveryRecord[]): readonly DeliveryRecord[] {
    const applied = appliedEvents.get(campaignId);
    if (!applied) return records;
    let result = records;
    for (const [id, entry] of applied) {
      const position = records[entry.position]?.id === id ? entry.position : positionOf(records, id);
      const incoming = position < 0 ? undefined : records[position];
      const kept = incoming && carriesUnknownEvent(entry.record, incoming) ? keepAppliedEvents(incoming, entry.record) : incoming;
      if (!incoming || !kept || kept === incoming) {
        applied.delete(id);
        continue;
      }
      result = replaceAt(result, position, kept);
      entry.position = position;
    }
    if (applied.size === 0) appliedEvents.delete(campaignId);
    return result;
  }

  function noteEvent(campaignId: string, position: number, record: DeliveryRecord): void {
    let applied = appliedEvents.get(campaignId);
    if (!applied) {
      applied = new Map();
      appliedEvents.set(campaignId, applied);
    }
    applied.set(record.id, { record, position });
  }

  function reconcile(
    eventId: string,
    address: string,
    eligible: ReadonlySet<DeliveryStatus>,
    list: EventIdList,
    change: (record: DeliveryRecord, now: Date) => DeliveryRecord,
    humanReply: boolean | undefined,
    set: (update: (state: DeliveryReportsState) => Partial<DeliveryReportsState>) => void,
  ): ReconciliationResult {
    if (!hydrated() || eventId === '') return notProcessed(humanReply);
    const now = new Date();
    let result = notProcessed(humanReply);
    set((state) => {
      if (remembered(state[list]).has(eventId)) return state;
      result = { processed: true, matchedRecords: 0, matchedCampaignIds: [], matchedContactIds: [] };
      if (humanReply !== undefined) result.humanReply = humanReply;
      const changes: Partial<DeliveryReportsState> = { [list]: rememberEventId(state[list], eventId, windowIds(state.mailboxScanWindows, list)) };
      const found = findEventRecord(state.reports, address, eligible);
      if (found) {
        const report = state.reports[found.campaignId];
        const record = change(report.records[found.index], now);
        const records = replaceAt(report.records, found.index, record);
        changes.reports = {
          ...state.reports,
          [found.campaignId]: { campaignId: report.campaignId, records, summary: summaryOf(records), savedAt: now.toISOString() },
        };
        noteEvent(found.campaignId, found.index, record);
        result = { ...result, matchedRecords: 1, matchedCampaignIds: [found.campaignId], matchedContactIds: [record.contactId] };
      }
      return changes;
    });
    return result;
  }

  const store = createPersistedStore<DeliveryReportsState, DeliveryReportsPersistedState>(
    (set) => ({
      reports: {},
      processedMailboxEventIds: [],
      processedReplyEventIds: [],
      mailboxScanWindows: {},

      saveReport(campaignId, records, summary) {
        const savedAt = new Date().toISOString();
        const given = copySummary(summary);
        set((state) => {
          const complete = ownedRecords(records);
          const kept = keepEvents(campaignId, complete);
          const report: DeliveryReport = { campaignId, records: kept, summary: kept === complete ? given : summaryOf(kept), savedAt };
          return { reports: { ...state.reports, [campaignId]: report } };
        });
      },

      updateRecord(campaignId, record) {
        const savedAt = new Date().toISOString();
        const incoming = completeRecord(record);
        set((state) => {
          if (!Object.hasOwn(state.reports, campaignId)) return state;
          const report = state.reports[campaignId];
          const position = positionOf(report.records, incoming.id);
          let records: readonly DeliveryRecord[];
          if (position < 0) records = append(report.records, incoming);
          else {
            const stored = report.records[position];
            records = replaceAt(report.records, position, carriesUnknownEvent(stored, incoming) ? keepAppliedEvents(incoming, stored) : incoming);
          }
          return { reports: { ...state.reports, [campaignId]: { campaignId: report.campaignId, records, summary: summaryOf(records), savedAt } } };
        });
      },

      reconcileBounce(event) {
        const eventId = typeof event.eventId === 'string' ? event.eventId.trim() : '';
        return reconcile(eventId, event.recipientEmail, BOUNCE_ELIGIBLE, 'processedMailboxEventIds', (record, now) => applyBounce(record, event, now), undefined, set);
      },

      reconcileReply(event) {
        const eventId = typeof event.eventId === 'string' ? event.eventId.trim() : '';
        return reconcile(eventId, event.senderEmail, REPLY_ELIGIBLE, 'processedReplyEventIds', (record, now) => applyReply(record, event, now), isHumanReply(event), set);
      },

      rememberScanWindow(accountId, window) {
        if (!hydrated() || accountId === '') return;
        const next: MailboxScanWindow = { bounceEventIds: cleanIds(window.bounceEventIds), replyEventIds: cleanIds(window.replyEventIds) };
        set((state) => ({ mailboxScanWindows: { ...state.mailboxScanWindows, [accountId]: next } }));
      },

      deleteReport(campaignId) {
        appliedEvents.delete(campaignId);
        set((state) => {
          if (!Object.hasOwn(state.reports, campaignId)) return state;
          const reports = { ...state.reports };
          delete reports[campaignId];
          return { reports };
        });
      },
    }),
    {
      name: storage.ownKey,
      version: DELIVERY_REPORTS_STORAGE_VERSION,
      label: 'delivery reports',
      backend: { kind: 'partitioned', storage, layout: deliveryReportsLayout(options.chunkSize ?? DELIVERY_REPORT_CHUNK_SIZE) },
      partialize: (state) => ({
        reports: state.reports,
        processedMailboxEventIds: state.processedMailboxEventIds,
        processedReplyEventIds: state.processedReplyEventIds,
        mailboxScanWindows: state.mailboxScanWindows,
      }),
      migrate: (state) => migrateDeliveryReportsState(state),
      check: checkDeliveryReportsState,
    },
  );
  hydrated = () => store.persist.hasHydrated();
  return store;
}

export const useDeliveryReportsStore = createDeliveryReportsStore();
