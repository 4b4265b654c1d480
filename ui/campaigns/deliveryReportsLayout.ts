// How the delivery reports are kept in the database: per campaign a small head and the records in
// chunks, so that the save after a batch writes the head and the one or two chunks whose records
// changed, whatever the size of the campaign or the number of campaigns.
//
//   "velmora-delivery-reports/<campaign id>"               {"campaignId", "summary", "savedAt", "sentDays"}: the report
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

import { isPlainObject, type PartEntry, type PartitionLayout, type SplitState } from '../platform/storage';
import { changedSince } from './deliveryRecords';
import type { DeliveryRecord, DeliveryReport, MailboxScanWindow } from './deliveryTypes';
import { sameSummary } from './deliverySummary';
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
      (before.value as Record<string, unknown>).sentDays !== undefined === (head.sentDays !== null);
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

    deferredKeys(campaignId) {
      return chunksOf(campaignId)
        .filter((entry) => entry.deferred && entry.stored !== undefined)
        .map((entry) => entry.stored as string);
    },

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
      const ids = new Set([...Object.keys(summaries), ...Object.keys(reports)]);
      for (const campaignId of ids) {
        const base = encodeURIComponent(campaignId);
        const report = Object.hasOwn(reports, campaignId) ? reports[campaignId] : undefined;
        const head: ReportSummary = Object.hasOwn(summaries, campaignId)
          ? summaries[campaignId]
          : { campaignId, summary: report!.summary, savedAt: report!.savedAt, sentDays: null };
        const split = report ? reportParts(base, head, report, last.get(base)) : unreadParts(base, head, last.get(base));
        next.set(base, split);
        for (const entry of split.entries) if (entry !== undefined) parts.push(entry);
      }
      last = next;
      parts.push({ name: MAILBOX_EVENT_IDS_PART, value: state.processedMailboxEventIds ?? [] });
      parts.push({ name: REPLY_EVENT_IDS_PART, value: state.processedReplyEventIds ?? [] });
      parts.push({ name: SCAN_WINDOWS_PART, value: windowsPart(state.mailboxScanWindows ?? {}) });
      return { fields: {}, parts };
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
