// The two downloads of the delivery report dialog: the recipient-level CSV and the full JSON report.

import type { DeliveryRecord, DeliveryReport } from './deliveryTypes';
import { csvText } from './csvText';
import { forEachInSlices } from '../kit';
import { fileNameSlug, fileTimeStamp } from '../platform/download';
import type { DownloadFile } from '../platform/textDownload';

// The campaign as the JSON report names it.
export interface ReportedCampaign {
  id: string;
  name: string;
  subject: string;
  senderName: string;
  senderEmail: string;
  contactList: string;
  recipientCount: number;
  status: string;
}

export const DELIVERY_CSV_HEADER = [
  'recipient_email',
  'recipient_name',
  'status',
  'provider',
  'transport',
  'sender_email',
  'attempts',
  'max_attempts',
  'sent_at',
  'failed_at',
  'bounced_at',
  'replied_at',
  'error_type',
  'error_message',
] as const;

export const DELIVERY_DISCLAIMER = 'Provider acceptance is not the same as guaranteed inbox placement.';

function text(value: string | number | null | undefined): string {
  return value === null || value === undefined ? '' : String(value);
}

// The campaign name without anything but ASCII letters, digits, "_", blanks and "-", blanks turned
// into "-", lower-cased; "campaign" when nothing is left but "-" (a name wholly in another script
// such as "Привет мир" would otherwise give the slug "-").
export function deliverySlug(name: string): string {
  const slug = fileNameSlug(name);
  return /^-*$/.test(slug) ? 'campaign' : slug;
}

function csvRowOf(record: DeliveryRecord): string[] {
  return [
    record.recipientEmail,
    record.recipientName,
    record.status,
    record.providerLabel,
    record.providerTransport,
    record.senderEmail,
    text(record.attempts),
    text(record.maxAttempts),
    text(record.sentAt),
    text(record.failedAt),
    text(record.bouncedAt),
    text(record.repliedAt),
    text(record.lastError?.type),
    text(record.lastError?.message),
  ].map(text);
}

export function deliveryReportCsv(report: DeliveryReport): string {
  return csvText([[...DELIVERY_CSV_HEADER], ...report.records.map(csvRowOf)], 'when-needed');
}

// Where a file being written goes, piece by piece.
export type TextSink = (text: string) => void;

// The CSV, piece by piece into `sink`, in slices that yield to the page.
export async function writeDeliveryReportCsv(report: DeliveryReport, sink: TextSink): Promise<void> {
  sink(csvText([[...DELIVERY_CSV_HEADER]], 'when-needed'));
  await forEachInSlices(report.records, (record) => {
    sink('\n');
    sink(csvText([csvRowOf(record)], 'when-needed'));
  });
}

function jsonDocument(campaign: ReportedCampaign, report: DeliveryReport, now: Date, records: readonly DeliveryRecord[]) {
  return {
    reportType: 'velmora-delivery-report',
    schemaVersion: 1,
    generatedAt: now.toISOString(),
    campaign: {
      id: campaign.id,
      name: campaign.name,
      subject: campaign.subject,
      senderName: campaign.senderName,
      senderEmail: campaign.senderEmail,
      audience: campaign.contactList,
      recipientCount: campaign.recipientCount,
      status: campaign.status,
    },
    summary: report.summary,
    savedAt: report.savedAt,
    records,
    disclaimer: DELIVERY_DISCLAIMER,
  };
}

export function deliveryReportJson(campaign: ReportedCampaign, report: DeliveryReport, now: Date): string {
  return JSON.stringify(jsonDocument(campaign, report, now, report.records), null, 2);
}

// The document's records at their depth: each record on lines indented by four blanks.
const RECORDS_FIELD = '\n  "records": []';
const RECORD_INDENT = '    ';

// Where a report's records come from for a file: its records, or a reader that hands them over a
// chunk at a time (the report store's, from storage, content and all) and throws when it cannot.
export type RecordChunks = (visit: (records: readonly DeliveryRecord[]) => void) => Promise<void>;

function recordJson(record: DeliveryRecord): string {
  return RECORD_INDENT + JSON.stringify(record, null, 2).replace(/\n/g, '\n' + RECORD_INDENT);
}

// The same text as `deliveryReportJson`, piece by piece into `sink`: each record written in its own
// step, the steps in slices that yield to the page. With `chunks`, the records are taken from it a
// chunk at a time (each let go once written) instead of from `report.records`.
export async function writeDeliveryReportJson(campaign: ReportedCampaign, report: DeliveryReport, now: Date, sink: TextSink, chunks?: RecordChunks): Promise<void> {
  const frame = JSON.stringify(jsonDocument(campaign, report, now, []), null, 2);
  // Keys of the document stand each on their own line; texts never hold a bare line break.
  const at = frame.lastIndexOf(RECORDS_FIELD);
  let written = 0;
  const write = (record: DeliveryRecord) => {
    sink(written === 0 ? frame.slice(0, at) + '\n  "records": [\n' : ',\n');
    sink(recordJson(record));
    written += 1;
  };
  if (chunks) await chunks((records) => records.forEach(write));
  else await forEachInSlices(report.records, write);
  if (written === 0) {
    sink(frame);
    return;
  }
  sink('\n  ]');
  sink(frame.slice(at + RECORDS_FIELD.length));
}

// The pieces of a file are gathered into parts of about this many characters, each handed to a
// Blob at once: the page never holds the whole text of a large report as strings.
const BLOB_PART_CHARACTERS = 1 << 22;

export interface DeliveryExportFile {
  fileName: string;
  mimeType: string;
  blob: Blob;
}

// The file of a download, made without holding the page for long. A JSON file takes its records
// from `chunks` when given.
export async function deliveryExportFile(kind: 'csv' | 'json', campaign: ReportedCampaign, report: DeliveryReport, now: Date, chunks?: RecordChunks): Promise<DeliveryExportFile> {
  const base = `${deliverySlug(campaign.name)}-delivery-${fileTimeStamp(now)}`;
  const mimeType = kind === 'csv' ? 'text/csv;charset=utf-8' : 'application/json;charset=utf-8';
  const parts: Blob[] = [];
  let pending: string[] = [];
  let characters = 0;
  const sink: TextSink = (text) => {
    pending.push(text);
    characters += text.length;
    if (characters < BLOB_PART_CHARACTERS) return;
    parts.push(new Blob(pending));
    pending = [];
    characters = 0;
  };
  if (kind === 'csv') await writeDeliveryReportCsv(report, sink);
  else await writeDeliveryReportJson(campaign, report, now, sink, chunks);
  parts.push(new Blob(pending));
  return { fileName: `${base}.${kind}`, mimeType, blob: new Blob(parts, { type: mimeType }) };
}

export function deliveryCsvFile(campaign: ReportedCampaign, report: DeliveryReport, now: Date): DownloadFile {
  return {
    fileName: `${deliverySlug(campaign.name)}-delivery-${fileTimeStamp(now)}.csv`,
    mimeType: 'text/csv;charset=utf-8',
    text: deliveryReportCsv(report),
  };
}

export function deliveryJsonFile(campaign: ReportedCampaign, report: DeliveryReport, now: Date): DownloadFile {
  return {
    fileName: `${deliverySlug(campaign.name)}-delivery-${fileTimeStamp(now)}.json`,
    mimeType: 'application/json;charset=utf-8',
    text: deliveryReportJson(campaign, report, now),
  };
}
