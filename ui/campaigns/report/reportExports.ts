// The two downloads of the delivery report dialog: the recipient-level CSV and the full JSON report.

import type { Campaign } from '../types';
import type { DeliveryReport } from '../../delivery/deliveryTypes';
import { csvText } from './csvText';
import { fileNameSlug, fileTimeStamp } from '../../platform/download';
import type { DownloadFile } from './download';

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

export function deliveryReportCsv(report: DeliveryReport): string {
  const rows = report.records.map((record) => [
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
  ].map(text));
  return csvText([[...DELIVERY_CSV_HEADER], ...rows], 'when-needed');
}

export function deliveryReportJson(campaign: Campaign, report: DeliveryReport, now: Date): string {
  const document = {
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
    records: report.records,
    disclaimer: DELIVERY_DISCLAIMER,
  };
  return JSON.stringify(document, null, 2);
}

export function deliveryCsvFile(campaign: Campaign, report: DeliveryReport, now: Date): DownloadFile {
  return {
    fileName: `${deliverySlug(campaign.name)}-delivery-${fileTimeStamp(now)}.csv`,
    mimeType: 'text/csv;charset=utf-8',
    text: deliveryReportCsv(report),
  };
}

export function deliveryJsonFile(campaign: Campaign, report: DeliveryReport, now: Date): DownloadFile {
  return {
    fileName: `${deliverySlug(campaign.name)}-delivery-${fileTimeStamp(now)}.json`,
    mimeType: 'application/json;charset=utf-8',
    text: deliveryReportJson(campaign, report, now),
  };
}
