// How the delivery reports are kept in the database: per campaign a small head and the records in
// chunks, so that the save after a batch writes the head and the one or two chunks whose records
// changed, whatever the size of the campaign or the number of campaigns.
//
//   "velmora-delivery-reports/<campaign id>"               {"campaignId", "summary", "savedAt", "sentDays", "unconfirmed"}: the report
//                                                          without its records, with the figures kept from them (reportSummaries.ts)
//   "velmora-delivery-reports/<campaign id>/<n>"           records n*size .. (n+1)*size-1 of the report, as a list of records
//   "velmora-delivery-reports/processed:mailbox-event-ids" the bounce event ids already applied
//   "velmora-delivery-reports/processed:reply-event-ids"   the reply event ids already applied
//   "velmora-delivery-reports/processed:scan-windows"      per sender, the event ids its latest sync saw
//
// Campaign ids are URI-encoded in part names, so they hold neither "/" nor ":". Records are never
// inserted or removed in the middle of a report (a fresh run replaces the whole report), so chunk
// boundaries stay put and a record keeps its chunk.
//
// The start reads only the heads: the chunks are deferred (persisted.ts) and a report's records are
// read when they are needed (`deferredKeys`, `deferredRecords`). Until then the state holds the
// report's head in `summaries` and no entry in `reports`, and a save hands out the chunks as they
// were loaded, so nothing of an unread report is written or removed.

import { isPlainObject, type PartEntry, type PartitionLayout, type SplitChanges, type SplitState } from '../platform/storage';
import { changedSince, isSealedRecord } from './deliveryRecords';
import type { DeliveryRecord, DeliveryReport, MailboxScanWindow } from './deliveryTypes';
import { sameSummary } from './deliverySummary';
import { unconfirmedOf } from './reportIndexes';
import { readReportSummary, sameSentDays, type ReportSummary } from './reportSummaries';

export interface DeliveryReportsPersistedState {
  // The reports whose records are loaded.
  reports: Record<string, DeliveryReport>;
  // Every stored report's head, loaded or not.
  summaries: Record<string, ReportSummary>;
  processedMailboxEventIds: string[];
  processedReplyEventIds: string[];
  mailboxScanWindows: Record<string, MailboxScanWindow>;
}

export const MAILBOX_EVENT_IDS_PART = 'processed:mailbox-event-ids';
export const REPLY_EVENT_IDS_PART = 'processed:reply-event-ids';
export const SCAN_WINDOWS_PART = 'processed:scan-windows';
export const DELIVERY_REPORT_CHUNK_SIZE = 25;

function sameRecords(chunk: readonly unknown[], records: readonly DeliveryRecord[], start: number, end: number): boolean {
  if (chunk.length !== end - start) return false;
  for (let index = start; index < end; index += 1) if (chunk[index - start] !== records[index]) return false;
  return true;
}

// The JSON text of each sealed record written so far: a sealed record never changes, and a chunk
// is written again whenever one of its records changed, so each record is turned into text once.
const recordTexts = new WeakMap<DeliveryRecord, string>();

function recordText(record: unknown): string {
  if (!isSealedRecord(record)) return JSON.stringify(record) ?? 'null';
  let text = recordTexts.get(record);
  if (text === undefined) {
    text = JSON.stringify(record);
    recordTexts.set(record, text);
  }
  return text;
}

// A part's text, as `JSON.stringify` writes it: a chunk from the texts of its records.
function chunkText(value: unknown): string {
  if (!Array.isArray(value)) return JSON.stringify(value);
  return `[${value.map(recordText).join(',')}]`;
}

// What a split (or the load) made of one campaign's report, to start the next split from.
interface SplitReport {
  report: DeliveryReport | null;
  records: readonly DeliveryRecord[] | null;
  // The head first, then chunk n at index n + 1.
  entries: PartEntry[];
}

export interface DeliveryReportsLayout extends PartitionLayout<DeliveryReportsPersistedState> {
  // The stored keys of the report's chunks that were not read yet.
  deferredKeys(campaignId: string): string[];
  // The report's records as read into its chunks (after `persist.readDeferred`), in order.
  deferredRecords(campaignId: string): unknown[];
  // The report's chunks as the last split or load has them, in order (a chunk not read yet: a
  // deferred entry with its stored key and no records).
  chunkEntries(campaignId: string): PartEntry[];
}

function isChunkName(name: string): boolean {
  return /^[^/]+\/\d+$/.test(name);
}

export function deliveryReportsLayout(chunkSize: number = DELIVERY_REPORT_CHUNK_SIZE): DeliveryReportsLayout {
  const size = Math.max(1, Math.floor(chunkSize));
  // Unchanged heads and chunks are handed out as the very objects of the last split, so the store
  // sees at once that they need no write.
  let last = new Map<string, SplitReport>();
  // The scan windows as last loaded or split: the state's object and the part value for it. A
  // state object equal to the loaded one hands out the loaded value, so a load writes nothing back.
  let windowsIn: unknown = null;
  let windowsOut: unknown = null;
  // What the last split was made from, for telling the next one by its changes: the reports and
  // summaries objects, the campaign ids in split order, and the values of the three event-id parts.
  // Null after a load.
  let lastFrom: {
    reports: unknown;
    summaries: unknown;
    campaignIds: string[];
    mailbox: unknown;
    reply: unknown;
    windows: unknown;
  } | null = null;

  function windowsPart(windows: DeliveryReportsPersistedState['mailboxScanWindows']): unknown {
    if (windows !== windowsIn) {
      const same = windowsOut !== null && JSON.stringify(windows) === JSON.stringify(windowsOut);
      windowsIn = windows;
      if (!same) windowsOut = windows;
    }
    return windowsOut;
  }

  // The head as stored when it holds the same (a loaded head is read into a new object).
  function headEntry(base: string, head: ReportSummary, previous: SplitReport | undefined): PartEntry {
    const before = previous?.entries[0];
    if (!before) return { name: base, value: head };
    if (before.value === head) return before;
    const stored = isPlainObject(before.value) ? readReportSummary(head.campaignId, before.value) : null;
    const same =
      stored !== null &&
      stored.campaignId === head.campaignId &&
      stored.savedAt === head.savedAt &&
      sameSummary(stored.summary, head.summary) &&
      sameSentDays(stored.sentDays, head.sentDays) &&
      (before.value as Record<string, unknown>).sentDays !== undefined === (head.sentDays !== null) &&
      stored.unconfirmed === head.unconfirmed &&
      (before.value as Record<string, unknown>).unconfirmed !== undefined === (head.unconfirmed !== null);
    return same ? before : { name: base, value: head };
  }

  function reportParts(base: string, head: ReportSummary, report: DeliveryReport, previous: SplitReport | undefined): SplitReport {
    if (previous && previous.report === report && previous.entries[0]?.value === head) return previous;
    const entries: PartEntry[] = [headEntry(base, head, previous)];
    const records = report.records;
    // The chunks that hold records changed since the last split, when the records list knows.
    let changedChunks: Set<number> | null = null;
    if (previous?.records && records.length >= previous.records.length) {
      const changed = changedSince(records, previous.records);
      if (changed) changedChunks = new Set(changed.map((position) => Math.floor(position / size)));
    }
    for (let start = 0, number = 0; start < records.length; start += size, number += 1) {
      const end = Math.min(records.length, start + size);
      const earlier = previous?.entries[number + 1];
      if (earlier && Array.isArray(earlier.value) && earlier.value.length === end - start) {
        if (changedChunks ? !changedChunks.has(number) : sameRecords(earlier.value, records, start, end)) {
          entries.push(earlier);
          continue;
        }
      }
      entries.push({ name: `${base}/${number}`, value: records.slice(start, end) });
    }
    return { report, records, entries };
  }

  // The entries of `report` that changed since `previous` (split from an earlier list of the same
  // records, which `report.records` follows from), found from the positions the records list knows
  // changed; null when they are not known so or the number of chunks changed.
  function reportChanges(base: string, head: ReportSummary, report: DeliveryReport, previous: SplitReport): Array<[number, PartEntry]> | null {
    const records = report.records;
    const chunkCount = Math.ceil(records.length / size);
    if (!previous.records || chunkCount !== previous.entries.length - 1) return null;
    const positions = changedSince(records, previous.records);
    if (!positions) return null;
    const changed: Array<[number, PartEntry]> = [];
    const headPart = headEntry(base, head, previous);
    if (headPart !== previous.entries[0]) changed.push([0, headPart]);
    const numbers = new Set<number>();
    for (const position of positions) {
      const number = Math.floor(position / size);
      if (!(number >= 0 && number < chunkCount)) return null;
      numbers.add(number);
    }
    for (const number of numbers) {
      const start = number * size;
      changed.push([number + 1, { name: `${base}/${number}`, value: records.slice(start, Math.min(records.length, start + size)) }]);
    }
    return changed;
  }

  // The head a campaign's parts are written with: its summary, or one made from its loaded report.
  function headOf(campaignId: string, report: DeliveryReport | undefined, summaries: Record<string, ReportSummary>): ReportSummary | null {
    if (Object.hasOwn(summaries, campaignId)) return summaries[campaignId];
    return report ? { campaignId, summary: report.summary, savedAt: report.savedAt, sentDays: null, unconfirmed: unconfirmedOf(report.records) } : null;
  }

  function campaignIdsOf(reports: Record<string, DeliveryReport>, summaries: Record<string, ReportSummary>): string[] {
    return [...new Set([...Object.keys(summaries), ...Object.keys(reports)])];
  }

  // A report whose records were not read: its chunks as loaded, with the current head.
  function unreadParts(base: string, head: ReportSummary, previous: SplitReport | undefined): SplitReport {
    const entries = [headEntry(base, head, previous), ...(previous?.entries.slice(1) ?? [])];
    return { report: null, records: null, entries };
  }

  function chunksOf(campaignId: string): PartEntry[] {
    return last.get(encodeURIComponent(campaignId))?.entries.slice(1).filter((entry) => entry !== undefined) ?? [];
  }

  return {
    deferPart: isChunkName,
    partText: chunkText,

    deferredKeys(campaignId) {
      return chunksOf(campaignId)
        .filter((entry) => entry.deferred && entry.stored !== undefined)
        .map((entry) => entry.stored as string);
    },

    chunkEntries: chunksOf,

    deferredRecords(campaignId) {
      const records: unknown[] = [];
      for (const entry of chunksOf(campaignId)) if (Array.isArray(entry.value)) for (const record of entry.value) records.push(record);
      return records;
    },

    split(state): SplitState {
      const next = new Map<string, SplitReport>();
      const parts: PartEntry[] = [];
      const reports = state.reports ?? {};
      const summaries = state.summaries ?? {};
      const ids = campaignIdsOf(reports, summaries);
      for (const campaignId of ids) {
        const base = encodeURIComponent(campaignId);
        const report = Object.hasOwn(reports, campaignId) ? reports[campaignId] : undefined;
        const head = headOf(campaignId, report, summaries)!;
        const split = report ? reportParts(base, head, report, last.get(base)) : unreadParts(base, head, last.get(base));
        next.set(base, split);
        for (const entry of split.entries) if (entry !== undefined) parts.push(entry);
      }
      last = next;
      const mailbox = state.processedMailboxEventIds ?? [];
      const reply = state.processedReplyEventIds ?? [];
      const windows = windowsPart(state.mailboxScanWindows ?? {});
      parts.push({ name: MAILBOX_EVENT_IDS_PART, value: mailbox });
      parts.push({ name: REPLY_EVENT_IDS_PART, value: reply });
      parts.push({ name: SCAN_WINDOWS_PART, value: windows });
      lastFrom = { reports: state.reports, summaries: state.summaries, campaignIds: ids, mailbox, reply, windows };
      return { fields: {}, parts };
    },

    // The same campaigns in the same order, each loaded report with as many chunks as before and
    // each unread one still unread: the changed heads and chunks, and the event-id parts that are
    // other values now. The cost follows the number of campaigns and of changed records, not the
    // size of the reports.
    splitChanges(state): SplitChanges | null {
      if (!lastFrom) return null;
      const changed: PartEntry[] = [];
      let campaignIds = lastFrom.campaignIds;
      const updates: Array<[SplitReport, DeliveryReport | null, Array<[number, PartEntry]>]> = [];
      if (state.reports !== lastFrom.reports || state.summaries !== lastFrom.summaries) {
        const reports = state.reports ?? {};
        const summaries = state.summaries ?? {};
        campaignIds = campaignIdsOf(reports, summaries);
        if (campaignIds.length !== lastFrom.campaignIds.length) return null;
        for (let index = 0; index < campaignIds.length; index += 1) {
          const campaignId = campaignIds[index];
          if (campaignId !== lastFrom.campaignIds[index]) return null;
          const base = encodeURIComponent(campaignId);
          const previous = last.get(base);
          if (!previous) return null;
          const report = Object.hasOwn(reports, campaignId) ? reports[campaignId] : undefined;
          const head = headOf(campaignId, report, summaries);
          if (!head) return null;
          if (!report) {
            // Still unread: only its head can change. A report dropped from memory takes the whole split.
            if (previous.report !== null) return null;
            const headPart = headEntry(base, head, previous);
            if (headPart !== previous.entries[0]) updates.push([previous, null, [[0, headPart]]]);
            continue;
          }
          if (previous.report === report && previous.entries[0]?.value === head) continue;
          const changes = reportChanges(base, head, report, previous);
          if (!changes) return null;
          updates.push([previous, report, changes]);
        }
      }
      // Nothing can fail from here: the split is taken over as the last one.
      for (const [previous, report, entries] of updates) {
        // The entries list belongs to this layout alone (a split hands out copies of its items).
        for (const [index, entry] of entries) {
          previous.entries[index] = entry;
          changed.push(entry);
        }
        if (report) {
          previous.report = report;
          previous.records = report.records;
        }
      }
      const mailbox = state.processedMailboxEventIds ?? [];
      const reply = state.processedReplyEventIds ?? [];
      const windows = windowsPart(state.mailboxScanWindows ?? {});
      if (mailbox !== lastFrom.mailbox) changed.push({ name: MAILBOX_EVENT_IDS_PART, value: mailbox });
      if (reply !== lastFrom.reply) changed.push({ name: REPLY_EVENT_IDS_PART, value: reply });
      if (windows !== lastFrom.windows) changed.push({ name: SCAN_WINDOWS_PART, value: windows });
      lastFrom = { reports: state.reports, summaries: state.summaries, campaignIds, mailbox, reply, windows };
      return { fields: {}, changed };
    },

    join(fields, parts, reject) {
      const grouped = new Map<string, { base: string; head: PartEntry | null; chunks: Array<[number, PartEntry]> }>();
      const joined: Record<string, unknown> = { ...fields };
      const group = (campaignId: string, base: string) => {
        let entry = grouped.get(campaignId);
        if (!entry) {
          entry = { base, head: null, chunks: [] };
          grouped.set(campaignId, entry);
        }
        return entry;
      };
      for (const part of parts) {
        if (part.name === MAILBOX_EVENT_IDS_PART) {
          joined.processedMailboxEventIds = part.value;
          continue;
        }
        if (part.name === REPLY_EVENT_IDS_PART) {
          joined.processedReplyEventIds = part.value;
          continue;
        }
        if (part.name === SCAN_WINDOWS_PART) {
          joined.mailboxScanWindows = part.value;
          windowsIn = null;
          windowsOut = part.value;
          continue;
        }
        const slash = part.name.indexOf('/');
        const base = slash < 0 ? part.name : part.name.slice(0, slash);
        let campaignId: string;
        try {
          campaignId = decodeURIComponent(base);
        } catch {
          reject(part, `The stored part "${part.name}" belongs to no campaign.`);
          continue;
        }
        if (slash < 0) {
          if (!isPlainObject(part.value)) {
            reject(part, `The stored report head "${part.name}" is not an object.`);
            continue;
          }
          group(campaignId, base).head = part;
          continue;
        }
        const number = Number(part.name.slice(slash + 1));
        if (!Number.isInteger(number) || number < 0 || String(number) !== part.name.slice(slash + 1)) {
          reject(part, `The stored part "${part.name}" is not a chunk of records.`);
          continue;
        }
        if (!Array.isArray(part.value)) {
          reject(part, `The stored part "${part.name}" is not a list of records.`);
          continue;
        }
        group(campaignId, base).chunks.push([number, part]);
      }
      const reports: Record<string, unknown> = {};
      const summaries: Record<string, unknown> = {};
      last = new Map();
      lastFrom = null;
      for (const [campaignId, entry] of grouped) {
        const head = entry.head && isPlainObject(entry.head.value) ? entry.head.value : {};
        const chunks = entry.chunks.sort((a, b) => a[0] - b[0]);
        summaries[campaignId] = head;
        if (chunks.some(([, chunk]) => chunk.deferred)) {
          // Read on demand; the head stands for the report until then.
        } else {
          const records: unknown[] = [];
          for (const [, chunk] of chunks) for (const record of chunk.value as unknown[]) records.push(record);
          reports[campaignId] = { campaignId: typeof head.campaignId === 'string' ? head.campaignId : campaignId, records, summary: head.summary, savedAt: head.savedAt };
        }
        // The next split compares the loaded records with these chunks, one by one.
        const entries: PartEntry[] = [entry.head ?? { name: entry.base, value: null }];
        for (const [number, chunk] of chunks) entries[number + 1] = chunk;
        last.set(entry.base, { report: null, records: null, entries });
      }
      joined.reports = reports;
      joined.summaries = summaries;
      return joined;
    },
  };
}
