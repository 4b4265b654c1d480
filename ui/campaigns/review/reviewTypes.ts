// The pre-send review of a campaign draft: a readiness score from five weighted categories and
// the findings that took points away.

import type { CampaignInput } from '../../campaignDomain/types';

export type ReviewCategory = 'content' | 'audience' | 'sender' | 'timing' | 'compliance';
export type ReviewSeverity = 'high' | 'medium' | 'low';
export type ReviewStatus = 'ready' | 'attention' | 'critical';
export type ReviewLabel = 'Strong' | 'Moderate' | 'Weak';

export interface ReviewFinding {
  id: string;
  category: ReviewCategory;
  severity: ReviewSeverity;
  title: string;
  message: string;
  fix: string;
  deduction: number;
}

export type CategoryScores = Record<ReviewCategory, number>;

export interface CampaignReview {
  score: number;
  status: ReviewStatus;
  label: ReviewLabel;
  findings: ReviewFinding[];
  categoryScores: CategoryScores;
  categoryMax: CategoryScores;
}

// The draft fields the review reads.
export type ReviewDraft = Pick<
  CampaignInput,
  | 'name'
  | 'subject'
  | 'previewText'
  | 'plainTextContent'
  | 'htmlContent'
  | 'templateId'
  | 'templateName'
  | 'contactListId'
  | 'contactList'
  | 'recipientCount'
  | 'senderAccountId'
  | 'senderName'
  | 'senderEmail'
  | 'sendingMode'
  | 'senderPoolAccountIds'
  | 'scheduledAt'
  | 'scheduledTimezone'
>;

export const REVIEW_CATEGORIES: readonly ReviewCategory[] = ['content', 'audience', 'sender', 'timing', 'compliance'];

export const CATEGORY_MAX: Readonly<CategoryScores> = { content: 30, audience: 20, sender: 20, timing: 15, compliance: 15 };
