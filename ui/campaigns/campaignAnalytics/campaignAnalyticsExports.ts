// The analytics panel's CSV and JSON downloads.

import { dashedFileName } from '../../platform/download';
import { csvText, type DownloadFile } from '../report';
import type { CampaignAnalytics } from './campaignAnalyticsFigures';

// The campaign name lower-cased with every run of characters other than a-z and 0-9 turned into
// one "-", without leading or trailing "-"; "campaign" when nothing is left.
export function analyticsSlug(name: string): string {
  return dashedFileName(name.toLowerCase()) || 'campaign';
}

export function analyticsCsv(analytics: CampaignAnalytics): string {
  const rows: string[][] = [['Section', 'Name', 'Total', 'Accepted', 'Failed', 'Replied', 'Success rate']];
  for (const group of analytics.providers) {
    rows.push(['Provider', group.label, String(group.total), String(group.accepted), String(group.failed), String(group.replied), `${group.successRate}%`]);
  }
  for (const group of analytics.senders) {
    rows.push([
      'Sender',
      `${group.name} <${group.email}>`,
      String(group.total),
      String(group.accepted),
      String(group.failed),
      String(group.replied),
      `${group.successRate}%`,
    ]);
  }
  return csvText(rows, 'always');
}

export function analyticsCsvFile(campaignName: string, analytics: CampaignAnalytics): DownloadFile {
  return { fileName: `${analyticsSlug(campaignName)}-analytics.csv`, mimeType: 'text/csv;charset=utf-8', text: analyticsCsv(analytics) };
}

export function analyticsJsonFile(campaignName: string, analytics: CampaignAnalytics): DownloadFile {
  return { fileName: `${analyticsSlug(campaignName)}-analytics.json`, mimeType: 'application/json;charset=utf-8', text: JSON.stringify(analytics, null, 2) };
}
