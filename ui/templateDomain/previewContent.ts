// What the previews show: a template's texts filled with sample values, with the compliance
// footer added as the campaign renderer adds it. The HTML is only ever shown in a sandboxed frame.

import { escapeHtml } from '../platform/htmlText';
import { mergeTagPreviewValues, previewSampleData, renderMergeTagPreview, type MergePreviewValues } from './mergeFields';
import type { CampaignTemplate, CampaignTemplateInput } from './types';

export const FOOTER_HTML_STYLE = 'font-size:12px;color:#6b625f';
const UNSUBSCRIBE_URL_TAG = '{{unsubscribeUrl}}';
const SAMPLE_UNSUBSCRIBE_EMAIL = 'unsubscribe@example.com';

function orFallback(value: string, fallback: string): string {
  return value.trim() === '' ? fallback : value;
}

interface FooterTexts {
  businessName: string;
  postalAddress: string;
  unsubscribeText: string;
  unsubscribeUrl: string;
}

function footerTexts(businessName: string, postalAddress: string, unsubscribeText: string, unsubscribeUrl: string): FooterTexts {
  return {
    businessName: orFallback(businessName, 'Business name'),
    postalAddress: orFallback(postalAddress, 'Postal address'),
    unsubscribeText: orFallback(unsubscribeText, 'Unsubscribe'),
    unsubscribeUrl,
  };
}

export function plainTextFooter(footer: FooterTexts): string {
  return `\n\n\u2014\n${footer.businessName}\n${footer.postalAddress}\n${footer.unsubscribeText}: ${footer.unsubscribeUrl}`;
}

// The footer's texts are plain text: they are escaped, and the address keeps its line breaks.
export function htmlFooter(footer: FooterTexts): string {
  const address = escapeHtml(footer.postalAddress).replace(/\r\n|\r|\n/g, '<br>');
  return (
    `<hr><p style="${FOOTER_HTML_STYLE}">${escapeHtml(footer.businessName)}<br>${address}<br>` +
    `<a href="${escapeHtml(footer.unsubscribeUrl)}">${escapeHtml(footer.unsubscribeText)}</a></p>`
  );
}

export interface RenderedPreview {
  subject: string;
  previewText: string;
  // The body as filled, without the footer; empty bodies show the empty notice instead.
  plainBody: string;
  plainText: string;
  htmlBody: string;
  html: string;
}

type PreviewFields = Pick<
  CampaignTemplateInput,
  'subject' | 'previewText' | 'plainTextContent' | 'htmlContent' | 'includeComplianceFooter' | 'businessName' | 'postalAddress' | 'unsubscribeText'
>;

// The editor's live preview: every text filled on its own, the footer built from the filled
// footer fields.
export function renderEditorPreview(draft: PreviewFields, values: MergePreviewValues = mergeTagPreviewValues()): RenderedPreview {
  const fill = (text: string) => renderMergeTagPreview(text, values);
  const plainBody = fill(draft.plainTextContent);
  const htmlBody = fill(draft.htmlContent);
  if (!draft.includeComplianceFooter) {
    return { subject: fill(draft.subject), previewText: fill(draft.previewText), plainBody, plainText: plainBody, htmlBody, html: htmlBody };
  }
  const footer = footerTexts(fill(draft.businessName), fill(draft.postalAddress), fill(draft.unsubscribeText), fill(UNSUBSCRIBE_URL_TAG));
  return {
    subject: fill(draft.subject),
    previewText: fill(draft.previewText),
    plainBody,
    plainText: plainBody + plainTextFooter(footer),
    htmlBody,
    html: htmlBody + htmlFooter(footer),
  };
}

// The sample values of the Templates page's preview dialog.
export function templatePreviewValues(now: Date = new Date()): MergePreviewValues {
  return {
    ...mergeTagPreviewValues(now),
    referenceId: 'MSG-482917',
    unsubscribeUrl: `mailto:${SAMPLE_UNSUBSCRIBE_EMAIL}?subject=Unsubscribe`,
  };
}

export interface TemplatePreview extends RenderedPreview {
  fromName: string;
  fromEmail: string;
}

function textOf(value: unknown): string {
  return typeof value === 'string' ? value : '';
}

// The preview dialog's content: the footer is added to the texts first, then everything is filled
// (so tags in the footer's fields are filled too). A missing text counts as empty.
export function renderTemplatePreview(template: CampaignTemplate, values: MergePreviewValues = templatePreviewValues()): TemplatePreview {
  const fill = (text: string) => renderMergeTagPreview(text, values);
  const plainSource = textOf(template.plainTextContent);
  const htmlSource = textOf(template.htmlContent);
  const footer = footerTexts(textOf(template.businessName), textOf(template.postalAddress), textOf(template.unsubscribeText), UNSUBSCRIBE_URL_TAG);
  const withFooter = template.includeComplianceFooter === true;
  const pool = Array.isArray(template.senderDisplayNames) ? template.senderDisplayNames.filter((name) => typeof name === 'string' && name.trim() !== '') : [];
  return {
    subject: fill(textOf(template.subject)),
    previewText: fill(textOf(template.previewText)),
    plainBody: fill(plainSource),
    plainText: fill(withFooter ? plainSource + plainTextFooter(footer) : plainSource),
    htmlBody: fill(htmlSource),
    html: fill(withFooter ? htmlSource + htmlFooter(footer) : htmlSource),
    fromName: pool.length > 0 ? pool[0].trim() : 'Selected sender account',
    fromEmail: previewSampleData.senderEmail,
  };
}
