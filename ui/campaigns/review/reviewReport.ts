// The review as a text report and as a JSON report, and the names of their files.

import { fileNameSlug, fileTimeStamp } from '../../platform/download';
import { categoryTitle, groupedNumber, readSchedule } from './campaignReview';
import { REVIEW_CATEGORIES, type CampaignReview, type ReviewDraft } from './reviewTypes';

export type ReviewReportDraft = ReviewDraft;

function reportName(draft: Pick<ReviewDraft, 'name'>): string {
  const name = typeof draft.name === 'string' ? draft.name.trim() : '';
  return name === '' ? 'Untitled campaign' : name;
}

function orElse(value: string | null | undefined, fallback: string): string {
  return typeof value === 'string' && value !== '' ? value : fallback;
}

function scheduleLine(scheduledAt: string | null | undefined): string {
  const schedule = readSchedule(scheduledAt);
  if (schedule.kind === 'none') return 'Not scheduled';
  if (schedule.kind === 'invalid') return 'Invalid schedule';
  return schedule.time.toLocaleString();
}

export function reviewTextReport(draft: ReviewDraft, review: CampaignReview, now: Date = new Date()): string {
  const sender = draft.senderName && draft.senderEmail ? `${draft.senderName} <${draft.senderEmail}>` : 'Not selected';
  const lines = [
    'Velmora Campaign Review Report',
    '='.repeat(32),
    '',
    `Campaign: ${reportName(draft)}`,
    `Generated: ${now.toLocaleString()}`,
    `Readiness score: ${review.score}/100`,
    `Readiness: ${review.label}`,
    `Status: ${review.status}`,
    '',
    'Campaign configuration',
    '-'.repeat(22),
    `Template: ${orElse(draft.templateName, 'Not selected')}`,
    `Subject: ${orElse(draft.subject, 'Not available')}`,
    `Sender: ${sender}`,
    `Sending mode: ${draft.sendingMode}`,
    `Audience: ${orElse(draft.contactList, 'Not selected')}`,
    `Eligible recipients: ${groupedNumber(draft.recipientCount)}`,
    `Schedule: ${scheduleLine(draft.scheduledAt)}`,
    `Timezone: ${orElse(draft.scheduledTimezone, 'Not specified')}`,
    '',
    'Category scores',
    '-'.repeat(15),
    ...REVIEW_CATEGORIES.map((category) => `${categoryTitle(category)}: ${review.categoryScores[category]}/${review.categoryMax[category]}`),
    '',
    'Optimization findings',
    '-'.repeat(21),
  ];
  if (review.findings.length === 0) lines.push('No local optimization issues detected.');
  review.findings.forEach((entry, index) => {
    lines.push(
      `${index + 1}. [${entry.severity.toUpperCase()}] ${entry.title}`,
      `   Category: ${entry.category}`,
      `   Issue: ${entry.message}`,
      `   Fix: ${entry.fix}`,
      '',
    );
  });
  lines.push(
    'Important',
    '-'.repeat(9),
    'This is a local pre-flight assessment. It does not guarantee delivery, opens, clicks, conversions, or inbox placement.',
  );
  return lines.join('\n');
}

export function reviewJsonReport(draft: ReviewDraft, review: CampaignReview, now: Date = new Date()): string {
  const report = {
    reportType: 'velmora-campaign-review',
    schemaVersion: 1,
    generatedAt: now.toISOString(),
    campaign: {
      name: reportName(draft),
      templateId: draft.templateId,
      templateName: draft.templateName,
      subject: draft.subject,
      senderAccountId: draft.senderAccountId,
      senderName: draft.senderName,
      senderEmail: draft.senderEmail,
      sendingMode: draft.sendingMode,
      senderPoolAccountIds: draft.senderPoolAccountIds,
      contactListId: draft.contactListId,
      contactList: draft.contactList,
      recipientCount: draft.recipientCount,
      scheduledAt: draft.scheduledAt,
      scheduledTimezone: draft.scheduledTimezone,
    },
    optimization: review,
    disclaimer: 'Local pre-flight assessment only; no guarantee of delivery or inbox placement.',
  };
  return JSON.stringify(report, null, 2);
}

// The campaign name as a file-name part: ASCII letters, digits, "_" and "-" only, blanks as
// single hyphens, lower case; "campaign" when nothing is left.
export function fileSlug(name: string): string {
  // Blanks left at either end once the removed characters are gone are dropped too.
  const slug = fileNameSlug(typeof name === 'string' ? name : '', { trimAfterRemoving: true });
  return slug === '' ? 'campaign' : slug;
}


export function reviewFileName(name: string, extension: 'txt' | 'json', now: Date): string {
  return `${fileSlug(name)}-review-${fileTimeStamp(now)}.${extension}`;
}
