// The local spam checker: signals gathered from the whole document (hidden blocks included),
// findings with point deductions, and a score.

import { walkStudioBlocks } from '../model/tree';
import type { StudioDocument } from '../model/types';
import { checkText, detectPostalAddress, plural } from './signals';

export type SpamSeverity = 'high' | 'medium' | 'low';
export type SpamCategory = 'subject' | 'content' | 'images' | 'links' | 'compliance' | 'html';

export interface SpamFinding {
  id: string;
  severity: SpamSeverity;
  category: SpamCategory;
  title: string;
  message: string;
  recommendation: string;
  deduction: number;
}

export interface SpamMetrics {
  words: number;
  characters: number;
  links: number;
  images: number;
  textBlocks: number;
  uppercaseRatio: number;
  exclamations: number;
}

export interface SpamReport {
  score: number;
  risk: 'low' | 'medium' | 'high';
  issues: SpamFinding[];
  metrics: SpamMetrics;
}

export const HIGH_RISK_PHRASES = [
  'act now', 'buy now', 'click here', 'congratulations', 'double your', 'earn money', 'free gift', 'guaranteed',
  'limited time', 'no obligation', 'risk free', 'urgent', 'winner', 'you have been selected',
];
export const PROMOTIONAL_PHRASES = [
  '100% free', 'best price', 'cash bonus', 'exclusive deal', 'lowest price', 'make money', 'offer expires',
  'once in a lifetime', 'special promotion', 'while supplies last',
];
export const LINK_SHORTENERS = ['bit.ly', 'tinyurl.com', 'goo.gl', 'ow.ly', 'is.gd', 'buff.ly', 'rebrand.ly', 'cutt.ly'];

export function uppercaseRatio(text: string): number {
  const letters = text.match(/[A-Za-z]/g) ?? [];
  if (letters.length === 0) return 0;
  return letters.filter((letter) => letter >= 'A' && letter <= 'Z').length / letters.length;
}

export function countWords(text: string): number {
  return text.split(/\s+/).filter((word) => word !== '').length;
}

export function studioDocumentBytes(document: StudioDocument): number {
  return new TextEncoder().encode(JSON.stringify(document)).length;
}

const CONTENT_LINK = /https?:\/\/[^\s"'<>]*/gi;

export function analyzeStudioSpamRisk(document: StudioDocument): SpamReport {
  const subject = checkText(document.settings.subject);
  const preheader = checkText(document.settings.preheader);
  const pieces: string[] = [];
  const links: string[] = [];
  let images = 0;
  let imagesWithoutAlt = 0;
  let unsubscribe = false;
  let address = false;

  walkStudioBlocks(document.blocks, (block) => {
    const raw = block.content ?? '';
    const text = checkText(raw);
    if (text) pieces.push(text);
    links.push(...(raw.match(CONTENT_LINK) ?? []));
    if (block.href !== undefined) links.push(block.href);
    for (const link of block.socialLinks ?? []) if (link.enabled && link.url) links.push(link.url);
    if (block.type === 'image') {
      images += 1;
      if (!(block.alt ?? '').trim()) imagesWithoutAlt += 1;
    }
    const signal = `${raw} ${block.href ?? ''}`.toLowerCase();
    if (signal.includes('{{unsubscribe_url}}') || signal.includes('unsubscribe')) unsubscribe = true;
    if (detectPostalAddress(text)) address = true;
  });

  const combined = `${subject} ${preheader} ${pieces.join(' ')}`.trim();
  const lower = combined.toLowerCase();
  const words = countWords(combined);
  const exclamations = (combined.match(/!/g) ?? []).length;
  const ratio = uppercaseRatio(combined);
  const uniqueLinks = [...new Set(links.filter((link) => link !== ''))];

  const findings: SpamFinding[] = [];
  const seen = new Set<string>();
  const add = (finding: SpamFinding) => {
    if (seen.has(finding.id)) return;
    seen.add(finding.id);
    findings.push(finding);
  };

  if (!subject)
    add({ id: 'spam-subject-missing', severity: 'high', category: 'subject', title: 'Subject line is missing', message: 'Messages without a clear subject are more likely to look incomplete or suspicious.', recommendation: 'Add a concise, specific subject line that accurately reflects the email.', deduction: 16 });
  if (subject.length > 70)
    add({ id: 'spam-subject-long', severity: 'medium', category: 'subject', title: 'Subject line is too long', message: `The subject is ${subject.length} characters and may be truncated or look promotional.`, recommendation: 'Keep the subject near 35–60 characters.', deduction: 6 });
  if (uppercaseRatio(subject) > 0.45 && subject.length >= 8)
    add({ id: 'spam-subject-caps', severity: 'high', category: 'subject', title: 'Subject uses excessive capital letters', message: 'Heavy capitalization is a common spam signal and can reduce trust.', recommendation: 'Use normal sentence or title case.', deduction: 12 });
  if ((subject.match(/[!?]/g) ?? []).length >= 3)
    add({ id: 'spam-subject-punctuation', severity: 'medium', category: 'subject', title: 'Subject uses excessive punctuation', message: 'Multiple exclamation or question marks can make the message look aggressive.', recommendation: 'Use no more than one punctuation mark at the end.', deduction: 7 });
  for (const phrase of HIGH_RISK_PHRASES) {
    if (lower.includes(phrase))
      add({ id: `spam-phrase-high-${phrase.replace(/\s+/g, '-')}`, severity: 'high', category: 'content', title: `High-risk phrase: “${phrase}”`, message: 'This phrase is frequently associated with aggressive promotional or deceptive email.', recommendation: 'Rewrite it using specific, factual language.', deduction: 8 });
  }
  for (const phrase of PROMOTIONAL_PHRASES) {
    if (lower.includes(phrase))
      add({ id: `spam-phrase-medium-${phrase.replace(/\s+/g, '-')}`, severity: 'medium', category: 'content', title: `Promotional phrase: “${phrase}”`, message: 'This wording can increase promotional filtering when combined with other signals.', recommendation: 'Use more neutral and verifiable wording.', deduction: 4 });
  }
  if (ratio > 0.28 && combined.length > 80)
    add({ id: 'spam-body-caps', severity: 'medium', category: 'content', title: 'Body text uses too many capital letters', message: `${Math.round(ratio * 100)}% of detected letters are uppercase.`, recommendation: 'Reduce all-caps headings and promotional emphasis.', deduction: 6 });
  if (exclamations >= 6)
    add({ id: 'spam-exclamations', severity: 'medium', category: 'content', title: 'Too many exclamation marks', message: `${exclamations} exclamation marks were found.`, recommendation: 'Use calmer punctuation and reserve emphasis for one or two places.', deduction: 5 });
  if (words < 25 && images >= 1)
    add({ id: 'spam-image-heavy', severity: 'high', category: 'images', title: 'Image-heavy email with very little text', message: `Only ${words} words were found alongside ${plural(images, 'image')}.`, recommendation: 'Add meaningful live text so the message remains understandable when images are blocked.', deduction: 12 });
  else if (images >= 5 && words / images < 35)
    add({ id: 'spam-image-ratio', severity: 'medium', category: 'images', title: 'Low text-to-image ratio', message: 'The email may depend too heavily on images.', recommendation: 'Increase live text and avoid putting essential information only inside images.', deduction: 6 });
  if (imagesWithoutAlt > 0)
    add({ id: 'spam-missing-alt', severity: 'low', category: 'images', title: `${plural(imagesWithoutAlt, 'image')} missing alt text`, message: 'Missing alt text weakens accessibility and blocked-image readability.', recommendation: 'Add concise, descriptive alt text to every meaningful image.', deduction: Math.min(5, imagesWithoutAlt) });
  if (uniqueLinks.length > 12)
    add({ id: 'spam-many-links', severity: 'medium', category: 'links', title: 'Large number of links', message: `${uniqueLinks.length} unique links were detected.`, recommendation: 'Remove unnecessary links and keep the message focused on a few clear actions.', deduction: 7 });
  for (const link of uniqueLinks) {
    const lowerLink = link.toLowerCase();
    const shortener = LINK_SHORTENERS.find((domain) => lowerLink.includes(domain));
    if (shortener)
      add({ id: `spam-shortener-${shortener}`, severity: 'high', category: 'links', title: 'URL shortener detected', message: `${shortener} can hide the final destination and reduce recipient trust.`, recommendation: 'Use the full branded destination URL.', deduction: 10 });
    if (lowerLink.startsWith('http://'))
      add({ id: `spam-insecure-${link}`, severity: 'medium', category: 'links', title: 'Insecure HTTP link', message: 'A link uses HTTP instead of HTTPS.', recommendation: 'Replace it with a secure HTTPS destination.', deduction: 4 });
  }
  if (!unsubscribe)
    add({ id: 'spam-unsubscribe', severity: 'high', category: 'compliance', title: 'Unsubscribe link is missing', message: 'Marketing email without a visible unsubscribe mechanism creates compliance and trust risk.', recommendation: 'Add {{unsubscribe_url}} in a clear footer link.', deduction: 18 });
  if (!address)
    add({ id: 'spam-address', severity: 'medium', category: 'compliance', title: 'Sender address was not detected', message: 'Commercial email should identify the sender with a valid physical mailing address.', recommendation: 'Add your business name and postal address in the footer.', deduction: 7 });
  const bytes = studioDocumentBytes(document);
  if (bytes > 102400)
    add({ id: 'spam-size', severity: 'medium', category: 'html', title: 'Email content may be too large', message: `The editable document is approximately ${Math.round(bytes / 1024)} KB.`, recommendation: 'Remove unnecessary markup and large embedded images; target an exported HTML size below 100 KB.', deduction: 7 });

  const issues = findings
    .map((finding, index) => ({ finding, index }))
    .sort((a, b) => b.finding.deduction - a.finding.deduction || a.index - b.index)
    .map(({ finding }) => finding);
  const score = Math.min(100, Math.max(0, 100 - findings.reduce((sum, finding) => sum + finding.deduction, 0)));
  return {
    score,
    risk: score >= 80 ? 'low' : score >= 55 ? 'medium' : 'high',
    issues,
    metrics: { words, characters: combined.length, links: uniqueLinks.length, images, textBlocks: pieces.length, uppercaseRatio: ratio, exclamations },
  };
}
