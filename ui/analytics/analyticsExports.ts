// The analytics exports: the CSV of the table in view (saved by the core through a save dialog),
// and the text and JSON reports of the whole view (downloaded through the web view).

import { invoke } from '../platform/bridge';
import { fileNameSlug, fileTimeStamp } from '../platform/download';
import { csvText, type CsvValue } from '../delivery/csvText';
import {
  type AnalyticsHighlights,
  type AnalyticsView,
  type CampaignAnalyticsRow,
  highlights,
  type ProviderAnalyticsRow,
  type SenderAnalyticsRow,
  type VisibleTables,
} from './analyticsFigures';

export type AnalyticsTable = 'campaigns' | 'senders' | 'providers';

export const analyticsTables: ReadonlyArray<{ id: AnalyticsTable; label: string }> = [
  { id: 'campaigns', label: 'Campaigns' },
  { id: 'senders', label: 'Senders' },
  { id: 'providers', label: 'Providers' },
];

const CSV_COLUMNS: Record<AnalyticsTable, readonly string[]> = {
  campaigns: ['Campaign', 'Status', 'Sender', 'Sender Email', 'Recipients', 'Processed', 'Accepted', 'Failed', 'Bounced', 'Replied', 'Acceptance Rate', 'Last Saved'],
  senders: ['Sender', 'Email', 'Provider', 'Attempts', 'Accepted', 'Failed', 'Bounced', 'Replied', 'Acceptance Rate', 'Failure Rate'],
  providers: ['Provider', 'Provider ID', 'Attempts', 'Accepted', 'Failed', 'Bounced', 'Replied', 'Acceptance Rate'],
};

function rate(value: number): string {
  return `${value}%`;
}

function csvCells(table: AnalyticsTable, tables: VisibleTables): CsvValue[][] {
  switch (table) {
    case 'campaigns':
      return tables.campaigns.map((row: CampaignAnalyticsRow) => [
        row.campaignName,
        row.status,
        row.senderName,
        row.senderEmail,
        row.recipients,
        row.processed,
        row.accepted,
        row.failed,
        row.bounced,
        row.replied,
        rate(row.acceptanceRate),
        row.savedAt,
      ]);
    case 'senders':
      return tables.senders.map((row: SenderAnalyticsRow) => [
        row.name,
        row.email,
        row.provider,
        row.attempts,
        row.accepted,
        row.failed,
        row.bounced,
        row.replied,
        rate(row.acceptanceRate),
        rate(row.failureRate),
      ]);
    case 'providers':
      return tables.providers.map((row: ProviderAnalyticsRow) => [
        row.providerLabel,
        row.providerId,
        row.attempts,
        row.accepted,
        row.failed,
        row.bounced,
        row.replied,
        rate(row.acceptanceRate),
      ]);
  }
}

export function analyticsCsv(table: AnalyticsTable, periodLabelText: string, tables: VisibleTables, generatedAt: Date): string {
  const rows: CsvValue[][] = [
    ['Velmora Analytics Export'],
    ['Report', table],
    ['Period', periodLabelText],
    ['Generated', generatedAt.toISOString()],
    [],
    [...CSV_COLUMNS[table]],
    ...csvCells(table, tables),
  ];
  return `\uFEFF${csvText(rows, 'always', '\r\n')}`;
}

function pad(value: number): string {
  return String(value).padStart(2, '0');
}

// velmora-analytics-<table>-YYYY-MM-DD-HH-MM-SS.csv in local time.
export function csvFileName(table: AnalyticsTable, now: Date): string {
  const date = `${now.getFullYear()}-${pad(now.getMonth() + 1)}-${pad(now.getDate())}`;
  const time = `${pad(now.getHours())}-${pad(now.getMinutes())}-${pad(now.getSeconds())}`;
  return `velmora-analytics-${table}-${date}-${time}.csv`;
}

export function tableRowCount(table: AnalyticsTable, tables: VisibleTables): number {
  return tables[table].length;
}

// Shows the save dialog and writes the file; the chosen path, or null when the user cancels.
export async function saveAnalyticsCsv(content: string, suggestedFileName: string): Promise<string | null> {
  const result = await invoke<unknown>('save_analytics_csv', { content, suggestedFileName });
  if (result === null || typeof result === 'string') return result;
  throw new Error('The save command answered with something other than a path.');
}

export function noticeTitle(message: string): string {
  if (message.startsWith('Export failed')) return 'Analytics export failed';
  if (message === 'Export cancelled.') return 'Export cancelled';
  return 'Analytics exported';
}

export function csvSavedMessage(count: number, table: AnalyticsTable, path: string): string {
  return `${count.toLocaleString()} ${table} ${count === 1 ? 'row' : 'rows'} exported successfully to ${path}.`;
}

export function exportFailedMessage(error: unknown, fallback = ''): string {
  const text = error instanceof Error ? error.message : typeof error === 'string' ? error : '';
  return `Export failed: ${text || fallback}`;
}

export const REPORT_FAILURE_FALLBACK = 'Velmora could not create the analytics report.';
export const REPORT_DISCLAIMER = 'Provider acceptance is not the same as confirmed inbox placement.';

export function reportDownloadedMessage(extension: 'TXT' | 'JSON'): string {
  return `${extension} analytics report downloaded to your Downloads folder.`;
}

function grouped(value: number): string {
  return value.toLocaleString();
}

function underline(title: string): string[] {
  return [title, '-'.repeat(title.length)];
}

export function analyticsTextReport(view: AnalyticsView, tables: VisibleTables, generatedAt: Date): string {
  const { summary } = view;
  const found: AnalyticsHighlights = highlights(tables.campaigns, tables.senders, tables.providers);
  const lines = [
    'Velmora Analytics Report',
    '='.repeat(24),
    '',
    `Generated: ${generatedAt.toLocaleString()}`,
    `Period: ${view.periodLabel}`,
    '',
    ...underline('Performance summary'),
    `Campaigns: ${grouped(summary.campaigns)}`,
    `Recipients: ${grouped(summary.recipients)}`,
    `Accepted: ${grouped(summary.accepted)}`,
    `Failed: ${grouped(summary.failed)}`,
    `Replies: ${grouped(summary.replied)}`,
    `Acceptance rate: ${summary.acceptanceRate}%`,
    `Bounce rate: ${summary.bounceRate}%`,
    `Reply rate: ${summary.replyRate}%`,
    '',
    ...underline('Key insights'),
    found.campaign
      ? `Strongest campaign: ${found.campaign.campaignName} (${found.campaign.acceptanceRate}% acceptance)`
      : 'Strongest campaign: No campaign data',
    found.sender ? `Strongest sender: ${found.sender.email} (${found.sender.acceptanceRate}% acceptance)` : 'Strongest sender: No sender data',
    found.provider
      ? `Provider requiring attention: ${found.provider.providerLabel} (${found.provider.failed} ${found.provider.failed === 1 ? 'failure' : 'failures'})`
      : 'Provider requiring attention: No provider failures',
    '',
    ...underline('Campaign breakdown'),
  ];
  if (tables.campaigns.length === 0) lines.push('No campaign rows in the selected period.');
  tables.campaigns.forEach((row, index) => {
    lines.push(
      `${index + 1}. ${row.campaignName}`,
      `   Processed: ${grouped(row.processed)}`,
      `   Accepted: ${grouped(row.accepted)}`,
      `   Failed: ${grouped(row.failed)}`,
      `   Replies: ${grouped(row.replied)}`,
      `   Acceptance rate: ${row.acceptanceRate}%`,
      '',
    );
  });
  lines.push(...underline('Sender breakdown'));
  if (tables.senders.length === 0) lines.push('No sender rows in the selected period.');
  tables.senders.forEach((row, index) => {
    lines.push(
      `${index + 1}. ${row.email}`,
      `   Attempts: ${grouped(row.attempts)}`,
      `   Accepted: ${grouped(row.accepted)}`,
      `   Failed: ${grouped(row.failed)}`,
      `   Replies: ${grouped(row.replied)}`,
      `   Acceptance rate: ${row.acceptanceRate}%`,
      '',
    );
  });
  lines.push(...underline('Important'), 'Provider acceptance is not the same as confirmed inbox placement, opening, or conversion.');
  return lines.join('\n');
}

export function analyticsJsonReport(view: AnalyticsView, tables: VisibleTables, generatedAt: Date): string {
  return JSON.stringify(
    {
      reportType: 'velmora-analytics-report',
      schemaVersion: 1,
      generatedAt: generatedAt.toISOString(),
      periodLabel: view.periodLabel,
      summary: view.summary,
      campaigns: tables.campaigns,
      senders: tables.senders,
      providers: tables.providers,
      trend: view.trend,
      disclaimer: REPORT_DISCLAIMER,
    },
    null,
    2,
  );
}

export function reportSlug(periodLabelText: string): string {
  return `velmora-${fileNameSlug(periodLabelText) || 'analytics'}`;
}


export function reportFile(periodLabelText: string, extension: 'txt' | 'json', now: Date): { name: string; type: string } {
  return {
    name: `${reportSlug(periodLabelText)}-${fileTimeStamp(now)}.${extension}`,
    type: extension === 'txt' ? 'text/plain;charset=utf-8' : 'application/json;charset=utf-8',
  };
}
