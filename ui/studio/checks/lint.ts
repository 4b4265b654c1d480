// The pre-send check: findings about content, layout, accessibility, links and compliance, in
// rule order, and a score in which errors and warnings cost points.

import { containsUnsubscribeTag } from '../../kit';
import { walkStudioBlocks } from '../model/tree';
import type { StudioBlock, StudioDocument } from '../model/types';
import { checkText, isValidStudioLink, plural, studioContrastRatio } from './signals';

export type StudioLintSeverity = 'error' | 'warning' | 'info';
export type StudioLintCategory = 'content' | 'layout' | 'accessibility' | 'links' | 'compliance';

export interface StudioLintIssue {
  id: string;
  severity: StudioLintSeverity;
  category: StudioLintCategory;
  title: string;
  message: string;
  blockId?: string;
  actionLabel?: string;
}

function issue(
  id: string,
  severity: StudioLintSeverity,
  category: StudioLintCategory,
  title: string,
  message: string,
  actionLabel?: string,
  blockId?: string,
): StudioLintIssue {
  const made: StudioLintIssue = { id, severity, category, title, message };
  if (blockId !== undefined) made.blockId = blockId;
  if (actionLabel !== undefined) made.actionLabel = actionLabel;
  return made;
}

function blockIssues(block: StudioBlock, depth: number, out: StudioLintIssue[]): void {
  const id = block.id;
  const text = () => checkText(block.content);
  switch (block.type) {
    case 'heading':
      if (!text()) out.push(issue(`heading-empty-${id}`, 'warning', 'content', 'Heading is empty', 'Add a meaningful heading or remove this block.', 'Edit heading', id));
      if (depth >= 4)
        out.push(issue(`heading-deep-${id}`, 'info', 'layout', 'Heading is deeply nested', 'Deeply nested email content can become difficult to maintain and render.', 'Review structure', id));
      break;
    case 'text':
      if (!text()) out.push(issue(`text-empty-${id}`, 'warning', 'content', 'Text block is empty', 'Add content or remove this empty text block.', 'Edit text', id));
      break;
    case 'image':
      if (!(block.src ?? '').trim())
        out.push(issue(`image-src-${id}`, 'error', 'content', 'Image source is missing', 'Select, upload, or paste an image URL for this block.', 'Choose image', id));
      if (!(block.alt ?? '').trim())
        out.push(issue(`image-alt-${id}`, 'warning', 'accessibility', 'Image has no alt text', 'Add descriptive alt text for screen readers and blocked-image scenarios.', 'Add alt text', id));
      if ((block.href ?? '').trim() && !isValidStudioLink(block.href))
        out.push(
          issue(`image-link-${id}`, 'warning', 'links', 'Linked image has an invalid URL', 'Use a complete https:// URL, mailto link, telephone link, or supported merge tag.', 'Fix image link', id),
        );
      break;
    case 'button':
      if (!text()) out.push(issue(`button-label-${id}`, 'error', 'content', 'Button label is empty', 'Add a clear call-to-action label.', 'Add button text', id));
      if (!isValidStudioLink(block.href))
        out.push(
          issue(`button-link-${id}`, 'error', 'links', 'Button destination is missing or invalid', 'Add a complete destination URL to this call-to-action button.', 'Fix button link', id),
        );
      break;
    case 'social': {
      const enabled = (block.socialLinks ?? []).filter((link) => link.enabled);
      if (enabled.length === 0)
        out.push(issue(`social-empty-${id}`, 'warning', 'content', 'No social networks are enabled', 'Enable at least one network or remove this social block.', 'Configure networks', id));
      for (const link of enabled) {
        if (!isValidStudioLink(link.url))
          out.push(
            issue(`social-url-${id}-${link.platform}`, 'warning', 'links', `${link.label} URL is missing or invalid`, 'Enter a complete destination URL or disable this network.', 'Fix social URL', id),
          );
      }
      break;
    }
    default:
      break;
  }
}

export function lintStudioDocument(document: StudioDocument): StudioLintIssue[] {
  const out: StudioLintIssue[] = [];
  const settings = document.settings;
  const subject = (settings.subject ?? '').trim();
  const preheader = (settings.preheader ?? '').trim();
  if (!subject) out.push(issue('subject-missing', 'error', 'content', 'Subject line is missing', 'Add a subject line before using this design in a campaign.', 'Open email settings'));
  if (subject.length > 60)
    out.push(issue('subject-long', 'warning', 'content', 'Subject line may be truncated', `The current subject is ${subject.length} characters. Aim for 60 or fewer.`, 'Shorten subject'));
  if (!preheader)
    out.push(issue('preheader-missing', 'warning', 'content', 'Preheader is missing', 'Add preview text to improve the inbox summary shown beside the subject.', 'Add preheader'));
  if (preheader.length > 140)
    out.push(issue('preheader-long', 'info', 'content', 'Preheader is long', `The current preheader is ${preheader.length} characters. Consider keeping it below 140.`, 'Review preheader'));
  if (settings.width < 480 || settings.width > 700)
    out.push(
      issue('document-width', 'warning', 'layout', 'Email width is outside the recommended range', 'Use a width between 480px and 700px for more reliable email-client rendering.', 'Adjust width'),
    );
  const contrast = studioContrastRatio('#111827', settings.contentBackgroundColor ?? '');
  if (contrast !== null && contrast < 4.5)
    out.push(issue('document-contrast', 'warning', 'accessibility', 'Content background may reduce readability', 'Check text contrast against the selected email content background.', 'Review colors'));

  let headings = 0;
  let images = 0;
  let describedImages = 0;
  let linkedButtons = 0;
  let configuredSocial = 0;
  let hidden = 0;
  let unsubscribe = false;
  walkStudioBlocks(document.blocks, (block, _parent, depth) => {
    blockIssues(block, depth, out);
    if (block.type === 'heading') headings += 1;
    if (block.type === 'image') {
      images += 1;
      if ((block.alt ?? '').trim()) describedImages += 1;
    }
    if (block.type === 'button' && isValidStudioLink(block.href)) linkedButtons += 1;
    if (block.type === 'social') configuredSocial += (block.socialLinks ?? []).filter((link) => link.enabled && isValidStudioLink(link.url)).length;
    if (block.hidden) hidden += 1;
    if (containsUnsubscribeTag(block.content ?? '')) unsubscribe = true;
  });

  if (document.blocks.length === 0)
    out.push(issue('document-empty', 'error', 'content', 'Email design is empty', 'Add at least one visible content block before exporting or sending.', 'Add content'));
  else if (headings === 0)
    out.push(issue('heading-missing', 'info', 'accessibility', 'No heading was found', 'A clear heading improves scanning and gives the email a stronger structure.', 'Add heading'));
  if (!unsubscribe)
    out.push(
      issue('unsubscribe-missing', 'error', 'compliance', 'Unsubscribe variable is missing', 'Include {{unsubscribe_url}} before sending commercial or marketing campaigns.', 'Add unsubscribe link'),
    );
  if (images >= 8) out.push(issue('image-heavy', 'info', 'accessibility', 'Image-heavy email', 'Keep essential information available as live text, not only inside images.'));
  if (hidden > 0) out.push(issue('hidden-blocks', 'info', 'layout', plural(hidden, 'hidden block'), 'Hidden blocks will not appear in the final exported email.'));
  if (images > 0 && describedImages === images) out.push(issue('images-described', 'info', 'accessibility', 'All images have alt text', 'Good accessibility practice detected.'));
  if (linkedButtons > 0) out.push(issue('buttons-linked', 'info', 'links', plural(linkedButtons, 'linked call-to-action'), 'Configured button destinations were detected.'));
  if (configuredSocial > 0)
    out.push(issue('social-configured', 'info', 'links', plural(configuredSocial, 'configured social link'), 'Enabled social networks with valid destinations were detected.'));
  return out;
}

export function studioLintScore(issues: readonly StudioLintIssue[]): number {
  const errors = issues.filter((entry) => entry.severity === 'error').length;
  const warnings = issues.filter((entry) => entry.severity === 'warning').length;
  return Math.min(100, Math.max(0, 100 - 18 * errors - 7 * warnings));
}

export function studioLintCounts(issues: readonly StudioLintIssue[]): { errors: number; warnings: number; info: number } {
  return {
    errors: issues.filter((entry) => entry.severity === 'error').length,
    warnings: issues.filter((entry) => entry.severity === 'warning').length,
    info: issues.filter((entry) => entry.severity === 'info').length,
  };
}
