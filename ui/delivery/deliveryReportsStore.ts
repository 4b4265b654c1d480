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
//
// The start reads only each report's head, its `ReportSummary` (the counts, the number in doubt and
// the sent days the cards, the dashboard and the senders' counters need). A report's records are read when they are
// needed (`loadReport`, `loadAllReports`: opening its report or details, a run, a retry, the
// analytics, the mailbox sync), in slices that keep the page responsive, and stay loaded. Every
// change of a report keeps its summary in step, and both are written in the same save. A report
// stored before summaries were kept (no sent days, or no number in doubt) is read in the background
// once after the start, and its summary is completed and stored.
//
// The views (the report dialog, the campaign details, the analytics, the sender health page, the
// runner monitor) never load a report whole: they hold a light copy of it in `views`, its records
// without their rendered content (lightRecords.ts), read from storage a chunk at a time and kept
// only while a view holds it. A report loaded whole (a run, a retry, the mailbox sync) is what the
// views show instead, and its light copy is dropped. `views` is never stored, and the saves refuse
// light records.

import { createPersistedStore, deliveryReportsStorage, useStorageNoticeStore, type IndexedDbStateStorage, type PersistedStore } from '../platform/storage';
import { nextTask } from '../platform/storage/persisted';
import { unpackTextNow } from '../platform/storage/packedText';
import { keptAsideMessage } from '../platform/storage/keptAside';
import { completeRecord, isSealedList, sealList } from './deliveryRecords';
import { copySummary } from './deliverySummary';
import { deliveryReportsLayout, DELIVERY_REPORT_CHUNK_SIZE, type DeliveryReportsPersistedState } from './deliveryReportsLayout';
import { checkDeliveryReportsState, checkedRecords, loadedSummary, migrateDeliveryReportsState } from './deliveryReportsMigration';
import { lightRecord, refuseLightRecords, withoutContentText } from './lightRecords';
import type { PartEntry } from '../platform/storage';
import { currentZone, isCurrentSentDays, sentDaysAfter, type ReportSummary } from './reportSummaries';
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
import { append, positionOf, replaceAt, summaryOf, unconfirmedOf } from './reportIndexes';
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
  // Light copies of stored reports that are not loaded whole, by campaign id, while a view holds
  // them: the records without their rendered content. Never stored.
  views: Record<string, DeliveryReport>;
  // A view of the campaign's report opens: its light copy, once read (`readView`), is kept until
  // the last hold is let go (by calling the function handed back).
  holdView: (campaignId: string) => () => void;
  // The same for every stored report, each read at once, one after another.
  holdAllViews: () => () => void;
  // The campaign's report as a view shows it, once read: the whole report when it is loaded, else
  // its light copy (read when missing, kept only while held); undefined when it has none.
  readView: (campaignId: string) => Promise<DeliveryReport | undefined>;
  // Hands the campaign's records, content and all, to `visit` a chunk at a time in order, with the
  // page's turn between chunks: a report loaded whole from memory, any other read from storage a
  // few chunks at a time, each chunk let go once visited (nothing of it is kept). Throws when the
  // campaign has no report, a chunk cannot be read, or the report changes meanwhile.
  forEachRecordChunk: (campaignId: string, visit: (records: readonly DeliveryRecord[]) => void) => Promise<void>;
  saveReport: (campaignId: string, records: readonly DeliveryRecord[], summary: DeliverySummary) => void;
  updateRecord: (campaignId: string, record: DeliveryRecord) => void;
  reconcileBounce: (event: MailboxBounceEvent) => ReconciliationResult;
  reconcileReply: (event: MailboxReplyEvent) => ReconciliationResult;
  deleteReport: (campaignId: string) => void;
  // The event ids one sender's sync just saw; they stay remembered while they are in its window.
  rememberScanWindow: (accountId: string, window: MailboxScanWindow) => void;
  // Reads the campaign's records when they are not loaded yet; resolves with its report (undefined
  // when it has none), once the store is loaded.
  loadReport: (campaignId: string) => Promise<DeliveryReport | undefined>;
  // The first `count` records of the campaign's report, for a view to show while the rest is read:
  // from the loaded report or its light copy, or read light from the first stored chunks, which are
  // not kept (empty when it has none; a chunk that cannot be read ends them).
  readFirstRecords: (campaignId: string, count: number) => Promise<readonly DeliveryRecord[]>;
  // Reads the records of every report; resolves once all are loaded.
  loadAllReports: () => Promise<void>;
  // Whether every stored report's records are loaded.
  allReportsLoaded: () => boolean;
  // Resolves once every summary holds its sent days for this time zone and its number in doubt
  // (older reports are read and their summaries completed in the background after the start).
  whenSummariesComplete: () => Promise<void>;
}

// The summary kept with a report of `records`, from the one kept before when it can be carried on.
function summaryFor(
  campaignId: string,
  records: readonly DeliveryRecord[],
  summary: DeliverySummary,
  savedAt: string,
  before: { report: DeliveryReport | undefined; head: ReportSummary | undefined },
): ReportSummary {
  const earlier = before.report && before.head ? { records: before.report.records, days: before.head.sentDays } : null;
  return { campaignId, summary, savedAt, sentDays: sentDaysAfter(records, earlier), unconfirmed: unconfirmedOf(records) };
}

function has<T>(map: Readonly<Record<string, T>>, id: string): boolean {
  return Object.hasOwn(map, id);
}

export interface DeliveryReportsStoreOptions {
  // The database adapter; the store keeps its data under the adapter's own key.
  storage?: IndexedDbStateStorage;
  chunkSize?: number;
  // The least time between two writes that nobody waits for (a run's progress saves come faster
  // than the database takes them; its accepted sends are noted elsewhere at once).
  writeSpacingMs?: number;
}

export const DELIVERY_REPORTS_WRITE_SPACING_MS = 200;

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

// `views` without the campaign's light copy (the same object when it has none).
function withoutView(views: Record<string, DeliveryReport>, campaignId: string): Record<string, DeliveryReport> {
  if (!has(views, campaignId)) return views;
  const next = { ...views };
  delete next[campaignId];
  return next;
}

// Stored chunks per read transaction, and the time the page is held between two turns.
const CHUNKS_PER_READ = 16;
const SLICE_MS = 8;

const CHANGED_WHILE_EXPORTING = 'The delivery report changed while it was being exported. Export it again.';
const UNREADABLE_FOR_EXPORT = 'Velmora could not read every stored delivery record of this campaign, so the report was not created.';

// A chunk whose records are only in storage.
function unreadChunk(entry: PartEntry): boolean {
  return entry.deferred === true && entry.stored !== undefined && Array.isArray(entry.value) && entry.value.length === 0;
}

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
  const chunkSize = Math.max(1, Math.floor(options.chunkSize ?? DELIVERY_REPORT_CHUNK_SIZE));
  const layout = deliveryReportsLayout(chunkSize);
  // Reports whose records are being read, by campaign id.
  const loading = new Map<string, Promise<void>>();
  // Light copies being read, and the number of views holding each campaign's, by campaign id.
  const viewReads = new Map<string, Promise<DeliveryReport | undefined>>();
  const holders = new Map<string, number>();
  let get: () => DeliveryReportsState = () => {
    throw new Error('The delivery reports store is not created yet.');
  };
  let setState: (update: (state: DeliveryReportsState) => Partial<DeliveryReportsState>) => void = () => undefined;
  function unloadedIds(state: DeliveryReportsState): string[] {
    return Object.keys(state.summaries).filter((id) => !has(state.reports, id));
  }
  function allLoaded(): boolean {
    return unloadedIds(get()).length === 0;
  }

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
    if (!hydrated() || !allLoaded() || eventId === '') return notProcessed(humanReply);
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
        const savedAt = now.toISOString();
        const summary = summaryOf(records);
        changes.reports = { ...state.reports, [found.campaignId]: { campaignId: report.campaignId, records, summary, savedAt } };
        changes.summaries = {
          ...state.summaries,
          [found.campaignId]: summaryFor(report.campaignId, records, summary, savedAt, { report, head: state.summaries[found.campaignId] }),
        };
        noteEvent(found.campaignId, found.index, record);
        result = { ...result, matchedRecords: 1, matchedCampaignIds: [found.campaignId], matchedContactIds: [record.contactId] };
      }
      return changes;
    });
    return result;
  }

  const store = createPersistedStore<DeliveryReportsState, DeliveryReportsPersistedState>(
    (set, getState) => ({
      reports: {},
      summaries: {},
      views: {},
      processedMailboxEventIds: [],
      processedReplyEventIds: [],
      mailboxScanWindows: {},

      saveReport(campaignId, records, summary) {
        refuseLightRecords(records);
        const savedAt = new Date().toISOString();
        const given = copySummary(summary);
        set((state) => {
          const complete = ownedRecords(records);
          const kept = keepEvents(campaignId, complete);
          // Known for the list from now on (from the list before, when it follows from one), so
          // that records put in one by one afterwards keep it up to date at their own cost.
          summaryOf(kept);
          const report: DeliveryReport = { campaignId, records: kept, summary: kept === complete ? given : summaryOf(kept), savedAt };
          const before = { report: has(state.reports, campaignId) ? state.reports[campaignId] : undefined, head: state.summaries[campaignId] };
          return {
            reports: { ...state.reports, [campaignId]: report },
            summaries: { ...state.summaries, [campaignId]: summaryFor(campaignId, kept, report.summary, savedAt, before) },
            views: withoutView(state.views, campaignId),
          };
        });
      },

      updateRecord(campaignId, record) {
        refuseLightRecords([record]);
        const savedAt = new Date().toISOString();
        const incoming = completeRecord(record);
        const current = getState();
        if (!has(current.reports, campaignId) && has(current.summaries, campaignId)) {
          // Stored but not read yet: the record goes in once the report is read.
          void getState()
            .loadReport(campaignId)
            .then(() => {
              if (has(getState().reports, campaignId)) getState().updateRecord(campaignId, incoming);
            });
          return;
        }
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
          const summary = summaryOf(records);
          return {
            reports: { ...state.reports, [campaignId]: { campaignId: report.campaignId, records, summary, savedAt } },
            summaries: {
              ...state.summaries,
              [campaignId]: summaryFor(report.campaignId, records, summary, savedAt, { report, head: state.summaries[campaignId] }),
            },
          };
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
          if (!has(state.reports, campaignId) && !has(state.summaries, campaignId)) return state;
          const reports = { ...state.reports };
          delete reports[campaignId];
          const summaries = { ...state.summaries };
          delete summaries[campaignId];
          return { reports, summaries, views: withoutView(state.views, campaignId) };
        });
      },

      async loadReport(campaignId) {
        await store.persist.whenHydrated();
        if (!has(getState().reports, campaignId) && has(getState().summaries, campaignId)) await readReport(campaignId);
        const reports = getState().reports;
        return has(reports, campaignId) ? reports[campaignId] : undefined;
      },

      async readFirstRecords(campaignId, count) {
        await store.persist.whenHydrated();
        const state = getState();
        if (has(state.reports, campaignId)) return state.reports[campaignId].records.slice(0, count);
        if (has(state.views, campaignId)) return state.views[campaignId].records.slice(0, count);
        if (!has(state.summaries, campaignId) || count <= 0) return [];
        const records: DeliveryRecord[] = [];
        await readStoredChunks(
          campaignId,
          (chunk) => {
            for (const record of chunk) if (records.length < count) records.push(lightRecord(record));
          },
          () => records.length >= count,
          true,
        );
        const after = getState();
        if (has(after.reports, campaignId)) return after.reports[campaignId].records.slice(0, count);
        return records;
      },

      holdView(campaignId) {
        hold(campaignId);
        let held = true;
        return () => {
          if (!held) return;
          held = false;
          letGo(campaignId);
        };
      },

      holdAllViews() {
        let held: string[] | null = null;
        let released = false;
        void (async () => {
          await store.persist.whenHydrated();
          if (released) return;
          held = Object.keys(getState().summaries);
          for (const campaignId of held) hold(campaignId);
          // One report after another: the reads never compete for the page.
          for (const campaignId of held) {
            if (released) return;
            await readLight(campaignId).catch((error: unknown) => console.error('[Velmora] Could not read a delivery report for its view.', error));
          }
        })();
        return () => {
          if (released) return;
          released = true;
          for (const campaignId of held ?? []) letGo(campaignId);
        };
      },

      readView: (campaignId) => readLight(campaignId),

      async forEachRecordChunk(campaignId, visit) {
        await store.persist.whenHydrated();
        const state = getState();
        if (has(state.reports, campaignId)) {
          const { records } = state.reports[campaignId];
          let sliceStart = performance.now();
          for (let start = 0; start < records.length; start += chunkSize) {
            visit(records.slice(start, start + chunkSize));
            if (performance.now() - sliceStart > SLICE_MS) {
              await nextTask();
              sliceStart = performance.now();
            }
          }
          return;
        }
        if (!has(state.summaries, campaignId)) throw new Error('No delivery report is currently available to download.');
        const head = state.summaries[campaignId];
        const outcome = await readStoredChunks(campaignId, visit, () => getState().summaries[campaignId] !== head);
        if (outcome.problem !== null) {
          console.warn(`[Velmora] ${UNREADABLE_FOR_EXPORT}`, outcome.problem);
          throw new Error(UNREADABLE_FOR_EXPORT);
        }
        if (outcome.stopped) throw new Error(CHANGED_WHILE_EXPORTING);
      },

      async loadAllReports() {
        await store.persist.whenHydrated();
        for (const campaignId of unloadedIds(getState())) await readReport(campaignId);
      },

      allReportsLoaded: () => hydrated() && allLoaded(),

      whenSummariesComplete: () => summariesComplete,
    }),
    {
      name: storage.ownKey,
      version: DELIVERY_REPORTS_STORAGE_VERSION,
      label: 'delivery reports',
      backend: { kind: 'partitioned', storage, layout },
      partialize: (state) => ({
        reports: state.reports,
        summaries: state.summaries,
        processedMailboxEventIds: state.processedMailboxEventIds,
        processedReplyEventIds: state.processedReplyEventIds,
        mailboxScanWindows: state.mailboxScanWindows,
      }),
      migrate: (state) => migrateDeliveryReportsState(state),
      check: checkDeliveryReportsState,
      onHydrated: () => void completeSummaries(),
      writeSpacingMs: options.writeSpacingMs ?? DELIVERY_REPORTS_WRITE_SPACING_MS,
    },
  );
  hydrated = () => store.persist.hasHydrated();
  get = store.getState;
  setState = (update) => store.setState(update);

  // Reads the chunks of a report that is stored but not loaded, checks its records as the load
  // does, and puts the report in place (its head stays as stored when it still fits).
  function readReport(campaignId: string): Promise<void> {
    const running = loading.get(campaignId);
    if (running) return running;
    const head = get().summaries[campaignId];
    const reading = (async () => {
      const problems = await store.persist.readDeferred(layout.deferredKeys(campaignId));
      const state = get();
      // Replaced or removed meanwhile (a fresh run, a delete): what was read is not the report.
      if (state.summaries[campaignId] !== head || has(state.reports, campaignId)) return;
      const stored = layout.deferredRecords(campaignId);
      const rejected: unknown[] = [];
      let lost = [...problems.values()].some((problem) => problem !== null);
      const records: DeliveryRecord[] = [];
      // Checked in slices: a large report never holds the page for long.
      for (let start = 0; start < stored.length; start += 500) {
        for (const record of checkedRecords(stored.slice(start, start + 500), (wrong) => rejected.push(wrong))) records.push(record);
        await nextTask();
      }
      if (rejected.length > 0) lost = true;
      const after = get();
      if (after.summaries[campaignId] !== head || has(after.reports, campaignId)) return;
      const sealed = sealList(records);
      const summary = loadedSummary(head.summary, sealed, lost);
      const savedAt = head.savedAt || new Date().toISOString();
      const report: DeliveryReport = { campaignId: head.campaignId, records: sealed, summary, savedAt };
      // The stored head stays when it fits the records read; otherwise it is made from them.
      const headFits =
        !lost && head.savedAt !== '' && head.summary.total === sealed.length && isCurrentSentDays(head.sentDays) && head.unconfirmed === unconfirmedOf(sealed);
      const nextHead: ReportSummary = headFits
        ? head
        : { campaignId: head.campaignId, summary, savedAt, sentDays: sentDaysAfter(sealed, null), unconfirmed: unconfirmedOf(sealed) };
      if (rejected.length > 0 || [...problems.values()].some((problem) => problem !== null)) {
        const detail = [...problems.values()].filter((problem): problem is string => problem !== null);
        let message = 'Some saved delivery reports could not be read and were left out.';
        if (rejected.length > 0) {
          detail.push(`${rejected.length} stored record(s) had fields of the wrong type.`);
          // Set aside before the next save writes the report without them.
          try {
            const derived = await storage.keepAside(store.persist.name, JSON.stringify({ version: store.persist.version, rejected }));
            message = keptAsideMessage('delivery reports', derived);
          } catch (error) {
            console.error('[Velmora] Could not set aside the unreadable delivery records.', error);
          }
        }
        console.warn(`[Velmora] ${message}`, detail.join(' '));
        useStorageNoticeStore.getState().report({ storeKey: store.persist.name, kind: 'kept-aside', message, detail: detail.join(' ') });
        const latest = get();
        if (latest.summaries[campaignId] !== head || has(latest.reports, campaignId)) return;
      }
      setState((current) => ({
        reports: { ...current.reports, [campaignId]: report },
        summaries: current.summaries[campaignId] === nextHead ? current.summaries : { ...current.summaries, [campaignId]: nextHead },
        views: withoutView(current.views, campaignId),
      }));
    })().finally(() => loading.delete(campaignId));
    loading.set(campaignId, reading);
    return reading;
  }

  // Reads the stored chunks of a report that is not loaded, in order, a few per read transaction
  // (the next read while these are parsed), and hands each chunk's checked records to `visit`,
  // keeping nothing: a chunk is unpacked, parsed, checked, visited and let go, and the page gets
  // its turn between chunks. Chunks already read into the layout are visited as they are. Ends at
  // the first chunk that cannot be read (`problem`), or after a chunk when `stop` says so. For
  // `light` records the content's texts are left out before parsing (they are never made).
  async function readStoredChunks(
    campaignId: string,
    visit: (records: DeliveryRecord[]) => void,
    stop: () => boolean = () => false,
    light = false,
  ): Promise<{ problem: string | null; stopped: boolean }> {
    const entries = layout.chunkEntries(campaignId);
    const batches: PartEntry[][] = [];
    for (let start = 0; start < entries.length; start += CHUNKS_PER_READ) batches.push(entries.slice(start, start + CHUNKS_PER_READ));
    // As stored: each chunk is unpacked just before it is parsed, so that its text lives for one
    // task only (unpacked ahead, a batch of texts outlived the engine's young collections and
    // piled up until a full one, which a large report's read rarely met).
    const read = (batch: PartEntry[]) =>
      storage.readPartTexts(
        batch.filter(unreadChunk).map((entry) => entry.stored as string),
        { asStored: true },
      );
    let next = batches.length > 0 ? read(batches[0]) : null;
    let sliceStart = performance.now();
    for (let index = 0; index < batches.length; index += 1) {
      let texts: Map<string, string | null>;
      try {
        texts = (await (next as ReturnType<typeof read>)).texts;
      } catch (error) {
        return { problem: `The stored records could not be read: ${error instanceof Error ? error.message : String(error)}`, stopped: false };
      }
      next = index + 1 < batches.length && !stop() ? read(batches[index + 1]) : null;
      // A failed read of the next batch is told when its turn comes.
      next?.catch(() => undefined);
      for (const entry of batches[index]) {
        if (stop()) return { problem: null, stopped: true };
        let values: unknown = entry.value;
        if (unreadChunk(entry)) {
          const key = entry.stored as string;
          const stored = texts.get(key) ?? null;
          if (stored === null) return { problem: `The stored part "${key}" could not be read.`, stopped: false };
          texts.delete(key);
          let text: string;
          try {
            text = unpackTextNow(stored);
          } catch {
            return { problem: `The stored part "${key}" could not be unpacked.`, stopped: false };
          }
          try {
            values = JSON.parse(light ? withoutContentText(text) : text);
          } catch {
            return { problem: `The stored part "${key}" is not JSON.`, stopped: false };
          }
          if (!Array.isArray(values)) return { problem: `The stored part "${key}" is not a list of records.`, stopped: false };
        }
        let rejected = 0;
        const records = checkedRecords(values as unknown[], () => (rejected += 1));
        if (rejected > 0) return { problem: `${rejected} stored record(s) had fields of the wrong type.`, stopped: false };
        visit(records);
        if (performance.now() - sliceStart > SLICE_MS) {
          await nextTask();
          sliceStart = performance.now();
        }
      }
      texts.clear();
    }
    return { problem: null, stopped: stop() };
  }

  function hold(campaignId: string): void {
    holders.set(campaignId, (holders.get(campaignId) ?? 0) + 1);
  }

  function letGo(campaignId: string): void {
    const count = (holders.get(campaignId) ?? 0) - 1;
    if (count > 0) {
      holders.set(campaignId, count);
      return;
    }
    holders.delete(campaignId);
    // At the next task: a view that opens in its place at once (the details opening the report)
    // keeps the copy.
    setTimeout(() => {
      if (!holders.has(campaignId)) setState((state) => (has(state.views, campaignId) ? { views: withoutView(state.views, campaignId) } : state));
    }, 0);
  }

  // The campaign's report for a view: the whole report when loaded, else its light copy, read
  // from storage when missing (and kept while a view holds it). A read for holders stops once none
  // is left. A report with a chunk that cannot be read is loaded whole instead, which tells what is
  // wrong and sets aside what cannot be read, as opening it always did.
  function readLight(campaignId: string): Promise<DeliveryReport | undefined> {
    const running = viewReads.get(campaignId);
    if (running) return running;
    const forHolders = holders.has(campaignId);
    const reading = (async (): Promise<DeliveryReport | undefined> => {
      await store.persist.whenHydrated();
      const state = get();
      if (has(state.reports, campaignId)) return state.reports[campaignId];
      if (has(state.views, campaignId)) return state.views[campaignId];
      if (!has(state.summaries, campaignId)) return undefined;
      const head = state.summaries[campaignId];
      const records: DeliveryRecord[] = [];
      const outcome = await readStoredChunks(
        campaignId,
        (chunk) => {
          for (const record of chunk) records.push(lightRecord(record));
        },
        () => has(get().reports, campaignId) || get().summaries[campaignId] !== head || (forHolders && !holders.has(campaignId)),
        true,
      );
      const after = get();
      if (has(after.reports, campaignId)) return after.reports[campaignId];
      if (after.summaries[campaignId] !== head || outcome.stopped) return undefined;
      if (outcome.problem !== null) {
        await readReport(campaignId);
        const loaded = get();
        return has(loaded.reports, campaignId) ? loaded.reports[campaignId] : undefined;
      }
      const report: DeliveryReport = {
        campaignId: head.campaignId,
        records,
        summary: loadedSummary(head.summary, records, false),
        savedAt: head.savedAt || new Date().toISOString(),
      };
      if (holders.has(campaignId)) setState((current) => ({ views: { ...current.views, [campaignId]: report } }));
      return report;
    })().finally(() => viewReads.delete(campaignId));
    viewReads.set(campaignId, reading);
    return reading;
  }

  // Reports kept before their summaries had sent days or the number in doubt (or whose time zone
  // changed): read once, in the background, and their summaries completed and stored.
  let markComplete: () => void = () => undefined;
  const summariesComplete = new Promise<void>((resolve) => (markComplete = resolve));
  async function completeSummaries(): Promise<void> {
    try {
      for (;;) {
        const zone = currentZone();
        const state = get();
        const incomplete = Object.keys(state.summaries).filter(
          (id) => !isCurrentSentDays(state.summaries[id].sentDays, zone) || state.summaries[id].unconfirmed === null || state.summaries[id].savedAt === '',
        );
        const pending = incomplete.filter((id) => !has(state.reports, id));
        if (pending.length === 0) {
          // Loaded reports whose head is out of date get it now.
          const stale = incomplete.filter((id) => has(state.reports, id));
          if (stale.length > 0) {
            setState((current) => {
              const summaries = { ...current.summaries };
              for (const id of stale) {
                if (!has(current.reports, id) || !has(summaries, id)) continue;
                const report = current.reports[id];
                summaries[id] = {
                  campaignId: report.campaignId,
                  summary: report.summary,
                  savedAt: report.savedAt,
                  sentDays: sentDaysAfter(report.records, null, zone),
                  unconfirmed: unconfirmedOf(report.records),
                };
              }
              return { summaries };
            });
          }
          break;
        }
        await readReport(pending[0]);
        // A report that could not be read at all leaves its summary as it is.
        if (!has(get().reports, pending[0])) break;
      }
    } catch (error) {
      console.error('[Velmora] Could not complete the delivery report summaries.', error);
    } finally {
      markComplete();
    }
  }
  return store;
}

export const useDeliveryReportsStore = createDeliveryReportsStore();

// Every stored report as the views show it, in the order of the stored heads: the whole report
// where it is loaded, else its light copy where one is held (a report neither loaded nor held is
// left out). The same object while the store's reports, copies and heads stay the same, so it
// serves as a selector.
let lastForViews: { reports: unknown; views: unknown; summaries: unknown; result: Record<string, DeliveryReport> } | null = null;
export function reportsForViews(state: Pick<DeliveryReportsState, 'reports' | 'views' | 'summaries'>): Record<string, DeliveryReport> {
  const { reports, views, summaries } = state;
  if (Object.keys(views).length === 0) return reports;
  if (lastForViews && lastForViews.reports === reports && lastForViews.views === views && lastForViews.summaries === summaries) return lastForViews.result;
  const result: Record<string, DeliveryReport> = {};
  for (const campaignId of Object.keys(summaries)) {
    if (has(reports, campaignId)) result[campaignId] = reports[campaignId];
    else if (has(views, campaignId)) result[campaignId] = views[campaignId];
  }
  for (const campaignId of Object.keys(reports)) if (!has(result, campaignId)) result[campaignId] = reports[campaignId];
  lastForViews = { reports, views, summaries, result };
  return result;
}
