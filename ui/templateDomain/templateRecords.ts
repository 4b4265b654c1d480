// Checking, normalising and building template records (pure functions the store runs).

import { containsBrandName } from './brandRules';
import { collectMergeTags } from './mergeTags';
import type { CampaignTemplate, CampaignTemplateInput, PickedEmailAttachment } from './types';

export const TEMPLATE_MESSAGES = {
  nameRequired: 'Template name is required.',
  subjectRequired: 'Email subject is required.',
  plainTextRequired: 'Plain-text email content is required.',
  brandInContent:
    'Velmora is the software brand and cannot be auto-injected into customer-facing sender names or message content. Use your own business or sender identity.',
  complianceIdentityRequired: 'Business name and postal address are required before a compliance-enabled template can be marked Ready.',
  htmlRequired: 'HTML content is required when HTML format is selected.',
  notSaved: 'Velmora could not save this template, so it was not saved:',
  duplicateName: 'A template with this name already exists.',
  nameTakenByAnother: 'Another template already uses this name.',
  notFound: 'Template could not be found.',
} as const;

export function createTemplateId(now: number = Date.now()): string {
  return `template-${now}-${Math.random().toString(36).slice(2, 8)}`;
}

export function createAttachmentId(now: number = Date.now()): string {
  return `attachment-${now}-${Math.random().toString(36).slice(2, 7)}`;
}

// A text field of an input that may come from anywhere: anything but text counts as empty.
function text(value: unknown): string {
  return typeof value === 'string' ? value : '';
}

function blank(value: unknown): boolean {
  return text(value).trim() === '';
}

function textList(value: unknown): string[] {
  return Array.isArray(value) ? value.filter((entry): entry is string => typeof entry === 'string') : [];
}

// The first failing check's message, or null when the input may be stored.
export function validateTemplateInput(input: CampaignTemplateInput): string | null {
  if (blank(input.name)) return TEMPLATE_MESSAGES.nameRequired;
  if (blank(input.subject)) return TEMPLATE_MESSAGES.subjectRequired;
  if (blank(input.plainTextContent)) return TEMPLATE_MESSAGES.plainTextRequired;
  const customerFacing = [input.subject, input.previewText, input.plainTextContent, input.htmlContent, ...textList(input.senderDisplayNames)];
  if (customerFacing.some((value) => containsBrandName(text(value)))) return TEMPLATE_MESSAGES.brandInContent;
  if (input.status === 'ready' && input.includeComplianceFooter === true && (blank(input.businessName) || blank(input.postalAddress))) {
    return TEMPLATE_MESSAGES.complianceIdentityRequired;
  }
  if (input.format === 'html' && blank(input.htmlContent)) return TEMPLATE_MESSAGES.htmlRequired;
  return null;
}

// Trimmed, without empty entries and without repeats (the first stays; letter case counts).
export function normalizeDisplayNames(names: readonly string[]): string[] {
  const kept: string[] = [];
  for (const name of names) {
    const trimmed = name.trim();
    if (trimmed !== '' && !kept.includes(trimmed)) kept.push(trimmed);
  }
  return kept;
}

function copyAttachment(attachment: PickedEmailAttachment): PickedEmailAttachment {
  return { id: attachment.id, name: attachment.name, path: attachment.path, size: attachment.size, contentType: attachment.contentType };
}

export function normalizeTemplateInput(input: CampaignTemplateInput): CampaignTemplateInput {
  return {
    name: text(input.name).trim(),
    subject: text(input.subject).trim(),
    plainTextContent: text(input.plainTextContent).trim(),
    htmlContent: text(input.htmlContent).trim(),
    format: input.format,
    status: input.status,
    attachments: (Array.isArray(input.attachments) ? input.attachments : []).map(copyAttachment),
    previewText: text(input.previewText).trim(),
    senderDisplayNames: normalizeDisplayNames(textList(input.senderDisplayNames)),
    appendSenderSignature: Boolean(input.appendSenderSignature),
    deliveryMode: input.deliveryMode === 'pdf-attachment' ? 'pdf-attachment' : 'email',
    pdfEmailMessage: text(input.pdfEmailMessage).trim(),
    pdfFileName: text(input.pdfFileName).trim(),
    category: text(input.category).trim(),
    purpose: input.purpose,
    includeComplianceFooter: Boolean(input.includeComplianceFooter),
    businessName: text(input.businessName).trim(),
    postalAddress: text(input.postalAddress).trim(),
    unsubscribeText: text(input.unsubscribeText).trim(),
  };
}

// The tags of a normalised input, sender names included.
export function templateMergeTags(input: CampaignTemplateInput): string[] {
  return collectMergeTags(
    input.subject,
    input.plainTextContent,
    input.htmlContent,
    input.previewText,
    input.businessName,
    input.postalAddress,
    input.unsubscribeText,
    input.senderDisplayNames.join('\n'),
  );
}

function nameKey(name: string): string {
  return name.trim().toLowerCase();
}

// Whether a template other than `exceptId` already has the name, ignoring letter case.
export function nameTaken(templates: readonly CampaignTemplate[], name: string, exceptId?: string): boolean {
  const key = nameKey(name);
  return templates.some((template) => template.id !== exceptId && nameKey(template.name) === key);
}

// "<name> Copy", else "<name> Copy 2", "<name> Copy 3", ... whichever is free first.
export function duplicateName(templates: readonly CampaignTemplate[], sourceName: string): string {
  let candidate = `${sourceName} Copy`;
  for (let counter = 2; nameTaken(templates, candidate); counter += 1) candidate = `${sourceName} Copy ${counter}`;
  return candidate;
}

// The stored record of a normalised input, fields in their stored order.
export function buildTemplate(input: CampaignTemplateInput, id: string, createdAt: string, updatedAt: string): CampaignTemplate {
  return {
    id,
    name: input.name,
    subject: input.subject,
    plainTextContent: input.plainTextContent,
    htmlContent: input.htmlContent,
    format: input.format,
    status: input.status,
    attachments: input.attachments,
    mergeTags: templateMergeTags(input),
    previewText: input.previewText,
    senderDisplayNames: input.senderDisplayNames,
    appendSenderSignature: input.appendSenderSignature,
    deliveryMode: input.deliveryMode,
    pdfEmailMessage: input.pdfEmailMessage,
    pdfFileName: input.pdfFileName,
    category: input.category,
    purpose: input.purpose,
    includeComplianceFooter: input.includeComplianceFooter,
    businessName: input.businessName,
    postalAddress: input.postalAddress,
    unsubscribeText: input.unsubscribeText,
    createdAt,
    updatedAt,
  };
}

// A copy of a stored template under another id and name, as a draft.
export function duplicateOf(source: CampaignTemplate, id: string, name: string, at: string): CampaignTemplate {
  return {
    ...source,
    id,
    name,
    status: 'draft',
    attachments: source.attachments.map(copyAttachment),
    mergeTags: [...source.mergeTags],
    senderDisplayNames: [...source.senderDisplayNames],
    createdAt: at,
    updatedAt: at,
  };
}
