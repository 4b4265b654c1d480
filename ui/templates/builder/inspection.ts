// The local inspection of a rendered e-mail: sizes, images, links, merge tags, spam phrases,
// accessibility and unsafe patterns, the warnings they raise and a score.

import { containsUnsubscribeTag } from '../../kit';
import type { BuilderMessageFields } from './builderTypes';

export interface InspectedImage {
  src: string;
  alt: string | null;
}

export interface InspectedLink {
  href: string;
  text: string;
}

export type ScoreBand = 'good' | 'warn' | 'risk';

export interface BuilderInspection {
  html: string;
  htmlBytes: number;
  plainTextBytes: number;
  images: InspectedImage[];
  links: InspectedLink[];
  bodyText: string;
  mergeTags: string[];
  malformedTags: number;
  spamPhrases: string[];
  missingAlt: number;
  invalidLinks: number;
  emptyButtons: number;
  hasUnsubscribe: boolean;
  hasAddress: boolean;
  subjectLength: number;
  previewTextLength: number;
  imageTextRisk: boolean;
  unsafePatterns: number;
  warnings: string[];
  score: number;
}

export const SPAM_PHRASES: readonly string[] = [
  'free',
  'guaranteed',
  'act now',
  'limited time',
  'risk free',
  'urgent',
  'winner',
  'cash bonus',
  'buy now',
];

export const GMAIL_CLIP_BYTES = 90_000;

const encoder = new TextEncoder();

export function utf8Bytes(text: string): number {
  return encoder.encode(text).length;
}

// Distinct tags whose name is letters, digits and underscores, as "{{name}}", first seen first.
export function inspectionMergeTags(text: string): string[] {
  const found: string[] = [];
  for (const match of text.matchAll(/\{\{\s*([A-Za-z0-9_]+)\s*\}\}/g)) {
    const tag = `{{${match[1]}}}`;
    if (!found.includes(tag)) found.push(tag);
  }
  return found;
}

// Double braces that belong to no complete tag. Style rules are left out (their single braces are
// CSS, not tags), and the complete tags are taken away first, so "{{firstName}}" counts nothing
// and "{{firstName}" or "firstName}}" counts one.
export function countMalformedTags(text: string): number {
  const withoutStyles = text.replace(/<style\b[^>]*>[\s\S]*?<\/style>/gi, ' ');
  const withoutTags = withoutStyles.replace(/\{\{[^{}]+\}\}/g, ' ');
  return (withoutTags.match(/\{\{|\}\}/g) ?? []).length;
}

export function countUnsafePatterns(html: string): number {
  return (html.match(/position\s*:\s*(fixed|absolute)|javascript:|<script/gi) ?? []).length;
}

export function isInvalidLink(href: string): boolean {
  const trimmed = href.trim();
  if (trimmed === '' || trimmed === '#') return true;
  if (/^(https?:\/\/|mailto:)/.test(trimmed)) return false;
  return !containsUnsubscribeTag(trimmed);
}

function plural(count: number, noun: string, one: string, many: string): string {
  return `${count} ${noun}${count === 1 ? one : many}`;
}

export function inspectionScore(warnings: number, invalidLinks: number, missingAlt: number, malformedTags: number): number {
  const score = 100 - Math.min(45, warnings * 6) - invalidLinks * 4 - missingAlt * 3 - malformedTags * 5;
  return Math.max(0, Math.min(100, score));
}

export function scoreBand(score: number): { band: ScoreBand; text: string } {
  if (score >= 80) return { band: 'good', text: 'Ready with minor checks' };
  if (score >= 60) return { band: 'warn', text: 'Review recommended' };
  return { band: 'risk', text: 'Needs attention' };
}

function parseBody(html: string): { images: InspectedImage[]; links: InspectedLink[]; bodyText: string } {
  const document = new DOMParser().parseFromString(html, 'text/html');
  const images = Array.from(document.querySelectorAll('img')).map((image) => ({ src: image.getAttribute('src') ?? '', alt: image.getAttribute('alt') }));
  const links = Array.from(document.querySelectorAll('a')).map((link) => ({ href: link.getAttribute('href') ?? '', text: link.textContent ?? '' }));
  for (const element of Array.from(document.querySelectorAll('style, script, noscript, template'))) element.remove();
  const bodyText = (document.body?.textContent ?? '').trim();
  return { images, links, bodyText };
}

export function inspectBuilderHtml(html: string, fields: BuilderMessageFields): BuilderInspection {
  const { images, links, bodyText } = parseBody(html);
  const joined = [fields.subject, fields.previewText, fields.plainTextContent, html].join(' ');
  const mergeTags = inspectionMergeTags(joined);
  const malformedTags = countMalformedTags(joined);
  const spamSource = [fields.subject, fields.previewText, bodyText].join(' ').toLowerCase();
  const spamPhrases = SPAM_PHRASES.filter((phrase) => spamSource.includes(phrase));
  const missingAlt = images.filter((image) => image.alt === null || image.alt.trim() === '').length;
  const invalidLinks = links.filter((link) => isInvalidLink(link.href)).length;
  const emptyButtons = links.filter((link) => link.text.trim() === '').length;
  const hasUnsubscribe = containsUnsubscribeTag(html) || containsUnsubscribeTag(fields.plainTextContent) || fields.includeComplianceFooter;
  const hasAddress = fields.postalAddress.trim() !== '' || /address/i.test(bodyText);
  const imageTextRisk = images.length > 0 && bodyText.length < 120 * images.length;
  const unsafePatterns = countUnsafePatterns(html);
  const htmlBytes = utf8Bytes(html);
  const subject = fields.subject.trim();
  const previewText = fields.previewText.trim();

  const warnings: string[] = [];
  if (subject === '') warnings.push('Add an email subject.');
  if (subject.length > 60) warnings.push('Subject is longer than 60 characters.');
  if (previewText === '') warnings.push('Add preview text for stronger inbox presentation.');
  if (previewText.length > 140) warnings.push('Preview text is longer than 140 characters.');
  if (fields.plainTextContent.trim() === '') warnings.push('Plain-text fallback is missing.');
  if (!hasUnsubscribe) warnings.push('Unsubscribe link is missing.');
  if (!hasAddress) warnings.push('Physical postal address is missing.');
  if (missingAlt > 0) warnings.push(`${plural(missingAlt, 'image', ' is', 's are')} missing alt text.`);
  if (invalidLinks > 0) warnings.push(`${plural(invalidLinks, 'link', ' looks', 's look')} invalid or incomplete.`);
  if (emptyButtons > 0) warnings.push(`${emptyButtons} link or button has no accessible label.`);
  if (spamPhrases.length > 0) warnings.push(`Promotional wording detected: ${spamPhrases.join(', ')}.`);
  if (malformedTags > 0) warnings.push('One or more merge tags appear malformed.');
  if (imageTextRisk) warnings.push('Image-to-text balance may be too high.');
  if (unsafePatterns > 0) warnings.push('Potentially unsupported or unsafe HTML/CSS detected.');
  if (htmlBytes > GMAIL_CLIP_BYTES) warnings.push('HTML is approaching Gmail clipping size.');

  return {
    html,
    htmlBytes,
    plainTextBytes: utf8Bytes(fields.plainTextContent),
    images,
    links,
    bodyText,
    mergeTags,
    malformedTags,
    spamPhrases,
    missingAlt,
    invalidLinks,
    emptyButtons,
    hasUnsubscribe,
    hasAddress,
    subjectLength: subject.length,
    previewTextLength: previewText.length,
    imageTextRisk,
    unsafePatterns,
    warnings,
    score: inspectionScore(warnings.length, invalidLinks, missingAlt, malformedTags),
  };
}

// Kilobytes with one decimal.
export function kilobytes(bytes: number): string {
  return `${(bytes / 1024).toFixed(1)} KB`;
}
