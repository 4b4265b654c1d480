// The inbox score: a weighted deliverability estimate built on the spam checker.

import { walkStudioBlocks } from '../model/tree';
import type { StudioDocument } from '../model/types';
import { checkText, detectPostalAddress, plural } from './signals';
import { analyzeStudioSpamRisk, countWords, type SpamCategory, type SpamSeverity } from './spam';

export type InboxCategoryId = 'content' | 'html' | 'compliance' | 'links' | 'images' | 'accessibility';
export type InboxCategoryStatus = 'good' | 'warning' | 'critical';

export interface InboxCategory {
  id: InboxCategoryId;
  label: string;
  score: number;
  maxScore: number;
  percentage: number;
  status: InboxCategoryStatus;
  summary: string;
}

export interface InboxRecommendation {
  id: string;
  category: InboxCategoryId;
  severity: SpamSeverity;
  title: string;
  message: string;
  recommendation: string;
}

export interface InboxScoreReport {
  score: number;
  status: 'ready' | 'attention' | 'critical';
  riskLabel: 'Strong' | 'Moderate' | 'Weak';
  categories: InboxCategory[];
  recommendations: InboxRecommendation[];
  metrics: { words: number; links: number; images: number; findings: number };
}

export const INBOX_WEIGHTS: readonly [InboxCategoryId, number][] = [
  ['content', 25],
  ['html', 20],
  ['compliance', 20],
  ['links', 15],
  ['images', 10],
  ['accessibility', 10],
];

const SUMMARIES: Record<InboxCategoryId, [number, string, string]> = {
  content: [20, 'Clear, balanced message content.', 'Subject, preheader, or body content needs refinement.'],
  html: [16, 'The document structure is healthy.', 'Structural or rendering risks need attention.'],
  compliance: [16, 'Core sender and unsubscribe signals are present.', 'Sender identity, address, or unsubscribe information is incomplete.'],
  links: [12, 'Links appear trustworthy and manageable.', 'Link quality or quantity may reduce trust.'],
  images: [8, 'Image usage is balanced with text.', 'Image balance or image metadata needs improvement.'],
  accessibility: [8, 'Basic accessibility checks passed.', 'Accessibility improvements are recommended.'],
};

function inboxCategoryOf(category: SpamCategory | string): InboxCategoryId {
  if (category === 'html' || category === 'compliance' || category === 'links' || category === 'images') return category;
  return 'content';
}

const SENDER_IDENTITY = /\b(from|sent by|company|team|support)\b/i;
const SEVERITY_ORDER: Record<SpamSeverity, number> = { high: 0, medium: 1, low: 2 };

export function computeInboxScore(document: StudioDocument): InboxScoreReport {
  const spam = analyzeStudioSpamRisk(document);
  const recommendations: InboxRecommendation[] = spam.issues.map((finding) => ({
    id: `inbox-${finding.id}`,
    category: inboxCategoryOf(finding.category),
    severity: finding.severity,
    title: finding.title,
    message: finding.message,
    recommendation: finding.recommendation,
  }));

  const texts: string[] = [];
  let images = 0;
  let imagesWithoutAlt = 0;
  let links = 0;
  let incompleteButtons = 0;
  let unsubscribe = false;
  let identity = false;
  let address = false;
  walkStudioBlocks(document.blocks, (block) => {
    const text = checkText(block.content);
    texts.push(text);
    if (block.type === 'image') {
      images += 1;
      if (!(block.alt ?? '').trim()) imagesWithoutAlt += 1;
    }
    if ((block.href ?? '').trim()) links += 1;
    links += (block.socialLinks ?? []).filter((link) => link.enabled && (link.url ?? '').trim()).length;
    if (block.type === 'button' && (!text || !(block.href ?? '').trim())) incompleteButtons += 1;
    if (`${block.content ?? ''} ${block.href ?? ''}`.toLowerCase().includes('unsubscribe')) unsubscribe = true;
    if (SENDER_IDENTITY.test(text)) identity = true;
    if (detectPostalAddress(text)) address = true;
  });
  const words = countWords(texts.join(' '));
  const subject = checkText(document.settings.subject);
  const preheader = checkText(document.settings.preheader);
  const findingsOf = (...categories: SpamCategory[]) => spam.issues.filter((finding) => categories.includes(finding.category));

  const points: Record<InboxCategoryId, number> = { content: 25, html: 20, compliance: 20, links: 15, images: 10, accessibility: 10 };
  if (!subject) points.content -= 10;
  else if (subject.length < 20 || subject.length > 70) points.content -= 4;
  if (!preheader) points.content -= 3;
  if (words < 40) points.content -= 7;
  if (words > 1200) points.content -= 4;
  for (const finding of findingsOf('content', 'subject')) points.content -= Math.min(finding.deduction, 6);

  for (const finding of findingsOf('html')) points.html -= Math.min(finding.deduction, 8);
  if (document.blocks.length === 0) points.html -= 12;
  if (incompleteButtons > 0) {
    points.html -= Math.min(8, 4 * incompleteButtons);
    recommendations.push({
      id: 'inbox-empty-buttons',
      category: 'html',
      severity: 'high',
      title: plural(incompleteButtons, 'incomplete button'),
      message: 'A button without readable text or a destination can create broken calls to action.',
      recommendation: 'Give every button clear text and a valid HTTPS destination.',
    });
  }

  if (!unsubscribe) points.compliance -= 10;
  if (!identity) {
    points.compliance -= 5;
    recommendations.push({
      id: 'inbox-sender-identity',
      category: 'compliance',
      severity: 'medium',
      title: 'Sender identity is unclear',
      message: 'Recipients should be able to understand who sent the message.',
      recommendation: 'Include a clear company, brand, or sender identity in the footer.',
    });
  }
  if (!address) points.compliance -= 5;

  for (const finding of findingsOf('links')) points.links -= Math.min(finding.deduction, 8);
  if (links === 0) points.links -= 2;
  if (links > 15) points.links -= 4;

  if (images > 0 && words < 35 * images) points.images -= 5;
  if (images > 8) points.images -= 2;
  points.images -= Math.min(3, imagesWithoutAlt);

  points.accessibility -= Math.min(6, 2 * imagesWithoutAlt);
  if (!subject) points.accessibility -= 2;
  if (!preheader) points.accessibility -= 2;

  const categories: InboxCategory[] = INBOX_WEIGHTS.map(([id, weight]) => {
    const score = Math.min(weight, Math.max(0, points[id]));
    const percentage = Math.round((score / weight) * 100);
    const [threshold, good, weak] = SUMMARIES[id];
    return {
      id,
      label: id === 'html' ? 'HTML quality' : id.charAt(0).toUpperCase() + id.slice(1),
      score: Math.round(score),
      maxScore: weight,
      percentage,
      status: percentage >= 80 ? 'good' : percentage >= 55 ? 'warning' : 'critical',
      summary: score >= threshold ? good : weak,
    };
  });
  const score = Math.round(INBOX_WEIGHTS.reduce((sum, [id, weight]) => sum + Math.min(weight, Math.max(0, points[id])), 0));

  const unique = recommendations.filter((entry, index) => recommendations.findIndex((other) => other.id === entry.id) === index);
  const ordered = unique
    .map((entry, index) => ({ entry, index }))
    .sort((a, b) => SEVERITY_ORDER[a.entry.severity] - SEVERITY_ORDER[b.entry.severity] || a.index - b.index)
    .map(({ entry }) => entry);

  return {
    score,
    status: score >= 80 ? 'ready' : score >= 55 ? 'attention' : 'critical',
    riskLabel: score >= 80 ? 'Strong' : score >= 55 ? 'Moderate' : 'Weak',
    categories,
    recommendations: ordered,
    metrics: { words: spam.metrics.words, links: spam.metrics.links, images: spam.metrics.images, findings: ordered.length },
  };
}
