// Scores a campaign draft before it is saved or scheduled. Advisory only: nothing here stops a
// save or a send.

import { unfillableMergeTags } from '../../campaignDomain/renderer/unfillableTags';
import { hasPostalAddress } from './postalAddress';
import {
  CATEGORY_MAX,
  REVIEW_CATEGORIES,
  type CampaignReview,
  type CategoryScores,
  type ReviewCategory,
  type ReviewDraft,
  type ReviewFinding,
  type ReviewSeverity,
} from './reviewTypes';

function trimmed(value: string | null | undefined): string {
  return typeof value === 'string' ? value.trim() : '';
}

function collapse(text: string): string {
  return text.replace(/\s+/g, ' ').trim();
}

// The visible text of an HTML body: styles and scripts dropped, tags blanked, white space
// collapsed. Character references stay as written.
export function htmlText(html: string): string {
  return collapse(
    (html ?? '')
      .replace(/<style\b[^>]*>[\s\S]*?<\/style\s*>/gi, ' ')
      .replace(/<script\b[^>]*>[\s\S]*?<\/script\s*>/gi, ' ')
      .replace(/<[^>]*>/g, ' '),
  );
}

export interface TextMeasures {
  subject: string;
  previewText: string;
  plainText: string;
  bodyText: string;
  wordCount: number;
  complianceText: string;
}

export function textMeasures(draft: Pick<ReviewDraft, 'subject' | 'previewText' | 'plainTextContent' | 'htmlContent'>): TextMeasures {
  const plainText = trimmed(draft.plainTextContent);
  const html = htmlText(draft.htmlContent ?? '');
  const bodyText = collapse(`${plainText} ${html}`);
  return {
    subject: trimmed(draft.subject),
    previewText: trimmed(draft.previewText),
    plainText,
    bodyText,
    wordCount: bodyText === '' ? 0 : bodyText.split(' ').length,
    complianceText: `${plainText} ${html}`.toLowerCase(),
  };
}

export function groupedNumber(value: number): string {
  return value.toLocaleString();
}

// The schedule as the review sees it: none, not a time, or a time.
export type ScheduleReading = { kind: 'none' } | { kind: 'invalid' } | { kind: 'time'; time: Date };

export function readSchedule(scheduledAt: string | null | undefined): ScheduleReading {
  if (typeof scheduledAt !== 'string' || scheduledAt.trim() === '') return { kind: 'none' };
  const time = new Date(scheduledAt);
  return Number.isNaN(time.getTime()) ? { kind: 'invalid' } : { kind: 'time', time };
}

type FindingText = Omit<ReviewFinding, 'id' | 'category' | 'severity' | 'deduction'>;

function finding(id: string, category: ReviewCategory, severity: ReviewSeverity, deduction: number, text: FindingText): ReviewFinding {
  return { id, category, severity, title: text.title, message: text.message, fix: text.fix, deduction };
}

// Every finding that applies, in evaluation order.
export function reviewFindings(draft: ReviewDraft, now: Date): ReviewFinding[] {
  const measures = textMeasures(draft);
  const found: ReviewFinding[] = [];
  const { subject } = measures;

  if (subject === '') {
    found.push(finding('subject-missing', 'content', 'high', 12, {
      title: 'Subject line is missing',
      message: 'A campaign without a subject cannot communicate value or intent.',
      fix: 'Choose a ready template with a clear subject line.',
    }));
  } else {
    if (subject.length < 20) {
      found.push(finding('subject-short', 'content', 'medium', 4, {
        title: 'Subject line may be too short',
        message: `${groupedNumber(subject.length)} characters may not explain the email clearly.`,
        fix: 'Aim for a specific subject of roughly 25–60 characters.',
      }));
    }
    if (subject.length > 70) {
      found.push(finding('subject-long', 'content', 'medium', 4, {
        title: 'Subject line may be truncated',
        message: `${groupedNumber(subject.length)} characters can be cut off on smaller inboxes.`,
        fix: 'Move the essential idea into the first 45–60 characters.',
      }));
    }
    if ((subject.match(/!/g) ?? []).length > 1 || /[A-Z]{5,}/.test(subject)) {
      found.push(finding('subject-aggressive', 'content', 'high', 7, {
        title: 'Subject line looks overly aggressive',
        message: 'Repeated punctuation or long uppercase phrases can reduce trust.',
        fix: 'Use normal sentence case and limit punctuation.',
      }));
    }
  }
  if (measures.previewText === '') {
    found.push(finding('preheader-missing', 'content', 'low', 3, {
      title: 'Preview text is missing',
      message: 'Many inboxes use preview text to support the subject line.',
      fix: 'Add a concise preheader that complements the subject.',
    }));
  }
  if (measures.plainText === '') {
    found.push(finding('plain-text-missing', 'content', 'high', 8, {
      title: 'Plain-text fallback is missing',
      message: 'Multipart campaigns should include a readable text alternative.',
      fix: 'Use a template with plain-text content.',
    }));
  }
  if (measures.wordCount < 40) {
    found.push(finding('body-too-short', 'content', 'medium', 5, {
      title: 'Message may be too thin',
      message: `${groupedNumber(measures.wordCount)} words may not provide enough context or value.`,
      fix: 'Add a clear opening, value statement, and single next step.',
    }));
  }
  if (measures.wordCount > 1200) {
    found.push(finding('body-too-long', 'content', 'medium', 4, {
      title: 'Message may be too long',
      message: `${groupedNumber(measures.wordCount)} words can reduce completion and click-through.`,
      fix: 'Remove repetition and keep the campaign focused on one outcome.',
    }));
  }

  // A tag nothing fills would go out blank to every recipient.
  const unfilled = unfillableMergeTags(draft.subject ?? '', draft.previewText ?? '', draft.plainTextContent ?? '', draft.htmlContent ?? '');
  if (unfilled.length > 0) {
    found.push(finding('merge-tags-unfilled', 'content', 'high', 10, {
      title: 'Merge tags would be sent blank',
      message: `${unfilled.join(', ')} ${unfilled.length === 1 ? 'has' : 'have'} no value for any recipient and would be sent blank.`,
      fix: 'Use the merge fields of the template editor, such as {{firstName}} or {{company}}, or give the tag a fallback as {{name|fallback}}.',
    }));
  }

  const listChosen = trimmed(draft.contactListId) !== '';
  if (!listChosen) {
    found.push(finding('audience-missing', 'audience', 'high', 14, {
      title: 'Audience is not selected',
      message: 'The campaign cannot be evaluated without a real contact list.',
      fix: 'Select a contact list with active, permissioned recipients.',
    }));
  } else {
    const count = Number.isFinite(draft.recipientCount) ? draft.recipientCount : 0;
    if (count === 0) {
      found.push(finding('audience-empty', 'audience', 'high', 14, {
        title: 'Audience has no eligible recipients',
        message: 'No active contacts are currently available for delivery.',
        fix: 'Choose another list or activate valid contacts.',
      }));
    }
    if (count > 5000) {
      found.push(finding('audience-large', 'audience', 'medium', 4, {
        title: 'Large audience deserves staged sending',
        message: `${groupedNumber(count)} recipients increase operational risk.`,
        fix: 'Use a tested sender pool and verify capacity before activation.',
      }));
    }
  }

  if (trimmed(draft.senderAccountId) === '' || trimmed(draft.senderEmail) === '') {
    found.push(finding('sender-missing', 'sender', 'high', 15, {
      title: 'Sender is not configured',
      message: 'A real sender identity is required before launch.',
      fix: 'Select a ready Sender Account.',
    }));
  }
  if (trimmed(draft.senderName) === '') {
    found.push(finding('sender-name-missing', 'sender', 'medium', 4, {
      title: 'Sender name is missing',
      message: 'Recipients should immediately understand who sent the email.',
      fix: 'Use a recognizable personal or brand sender name.',
    }));
  }
  if (draft.sendingMode === 'pool' && (draft.senderPoolAccountIds ?? []).length < 2) {
    found.push(finding('pool-incomplete', 'sender', 'high', 10, {
      title: 'Sender pool is incomplete',
      message: 'Pool mode requires at least two usable sender accounts.',
      fix: 'Add another ready sender or switch to single-sender mode.',
    }));
  }

  const schedule = readSchedule(draft.scheduledAt);
  if (schedule.kind === 'invalid' || (schedule.kind === 'time' && schedule.time.getTime() <= now.getTime())) {
    found.push(finding('schedule-invalid', 'timing', 'high', 12, {
      title: 'Scheduled time is invalid',
      message: 'The campaign must be scheduled for a valid future time.',
      fix: 'Choose a new future date and confirm the timezone.',
    }));
  } else if (schedule.kind === 'time') {
    const hour = schedule.time.getHours();
    if (hour < 6 || hour > 22) {
      found.push(finding('schedule-unusual', 'timing', 'low', 2, {
        title: 'Delivery time is outside common waking hours',
        message: 'This may be intentional, but it deserves review.',
        fix: "Confirm the recipients' timezone and intended delivery window.",
      }));
    }
  } else {
    found.push(finding('draft-only', 'timing', 'low', 1, {
      title: 'Campaign is not scheduled',
      message: 'The campaign will remain a draft until activated manually.',
      fix: 'Schedule it now or keep it intentionally as a draft.',
    }));
  }

  if (!measures.complianceText.includes('unsubscribe')) {
    found.push(finding('unsubscribe-missing', 'compliance', 'high', 10, {
      title: 'Unsubscribe language is missing',
      message: 'Commercial campaigns should provide a clear opt-out path.',
      fix: 'Add an unsubscribe link or approved unsubscribe merge tag.',
    }));
  }
  if (!hasPostalAddress(measures.complianceText)) {
    found.push(finding('address-missing', 'compliance', 'medium', 5, {
      title: 'Physical sender address was not detected',
      message: 'A recognizable business address improves transparency.',
      fix: "Add the sender's valid physical mailing address to the footer.",
    }));
  }
  return found;
}

const SEVERITY_ORDER: Record<ReviewSeverity, number> = { high: 0, medium: 1, low: 2 };

export function reviewCampaign(draft: ReviewDraft, now: Date = new Date()): CampaignReview {
  const findings = reviewFindings(draft, now);
  const categoryScores = { ...CATEGORY_MAX } as CategoryScores;
  for (const entry of findings) categoryScores[entry.category] = Math.max(0, categoryScores[entry.category] - entry.deduction);
  const score = REVIEW_CATEGORIES.reduce((sum, category) => sum + categoryScores[category], 0);
  const band = score >= 80 ? ({ status: 'ready', label: 'Strong' } as const) : score >= 55 ? ({ status: 'attention', label: 'Moderate' } as const) : ({ status: 'critical', label: 'Weak' } as const);
  // Array.prototype.sort is stable: equal severities keep their evaluation order.
  const sorted = [...findings].sort((a, b) => SEVERITY_ORDER[a.severity] - SEVERITY_ORDER[b.severity]);
  return { score, status: band.status, label: band.label, findings: sorted, categoryScores, categoryMax: { ...CATEGORY_MAX } };
}

export function categoryTitle(category: ReviewCategory): string {
  return category.charAt(0).toUpperCase() + category.slice(1);
}
