// The template editor's draft: where it starts, the tags it holds, and its attachment list.

import type { AppSettings } from '../../settings';
import { collectMergeTags } from '../../templateDomain/mergeTags';
import { emptyTemplateDraft, newTemplateDraft } from '../../templateDomain/mergeFields';
import type { CampaignTemplate, CampaignTemplateInput, PickedEmailAttachment } from '../../templateDomain/types';

// The fields that receive inserted tags.
export type InsertableField = 'subject' | 'previewText' | 'plainTextContent' | 'businessName' | 'postalAddress' | 'unsubscribeText' | 'htmlContent';

// Settings are taken as stored; a value of another type counts as missing.
function settingText(value: unknown): string {
  return typeof value === 'string' ? value : '';
}

function complianceIdentity(settings: AppSettings): { businessName: string; postalAddress: string } {
  const legal = settingText(settings.compliance.legalBusinessName);
  return {
    businessName: legal !== '' ? legal : settingText(settings.profile.companyName),
    postalAddress: settingText(settings.compliance.postalAddress),
  };
}

// The draft a dialog opens with: the template's fields (missing ones from the defaults of a new
// template, a missing footer identity from the settings), or a new template prepared from the
// settings' compliance details.
export function openingDraft(template: CampaignTemplate | null | undefined, settings: AppSettings): CampaignTemplateInput {
  const identity = complianceIdentity(settings);
  if (!template) {
    const required: unknown = settings.compliance.requireUnsubscribeFooter;
    return {
      ...newTemplateDraft(),
      includeComplianceFooter: typeof required === 'boolean' ? required : emptyTemplateDraft.includeComplianceFooter,
      businessName: identity.businessName,
      postalAddress: identity.postalAddress,
    };
  }
  const stored: Partial<CampaignTemplate> = template;
  return {
    name: stored.name ?? '',
    subject: stored.subject ?? '',
    plainTextContent: stored.plainTextContent ?? '',
    htmlContent: stored.htmlContent ?? '',
    format: stored.format ?? emptyTemplateDraft.format,
    status: stored.status ?? emptyTemplateDraft.status,
    attachments: (stored.attachments ?? []).map((attachment) => ({ ...attachment })),
    previewText: stored.previewText ?? '',
    senderDisplayNames: [...(stored.senderDisplayNames ?? [])],
    appendSenderSignature: stored.appendSenderSignature ?? emptyTemplateDraft.appendSenderSignature,
    deliveryMode: stored.deliveryMode ?? emptyTemplateDraft.deliveryMode,
    pdfEmailMessage: stored.pdfEmailMessage ?? '',
    pdfFileName: stored.pdfFileName ?? '',
    category: stored.category ?? '',
    purpose: stored.purpose ?? emptyTemplateDraft.purpose,
    includeComplianceFooter: stored.includeComplianceFooter ?? emptyTemplateDraft.includeComplianceFooter,
    businessName: stored.businessName ?? identity.businessName,
    postalAddress: stored.postalAddress ?? identity.postalAddress,
    unsubscribeText: stored.unsubscribeText ?? emptyTemplateDraft.unsubscribeText,
  };
}

// The tags the draft holds, as the "Detected in this template" list shows them.
export function detectedDraftTags(draft: CampaignTemplateInput): string[] {
  return collectMergeTags(
    draft.subject,
    draft.previewText,
    draft.plainTextContent,
    draft.htmlContent,
    draft.businessName,
    draft.postalAddress,
    draft.unsubscribeText,
    draft.senderDisplayNames.join('\n'),
  );
}

// Newly picked files merged into the list by path: a listed path is replaced where it stands,
// new paths are appended in the order picked.
export function mergePickedAttachments(
  current: readonly PickedEmailAttachment[],
  picked: readonly PickedEmailAttachment[],
): PickedEmailAttachment[] {
  const merged = [...current];
  for (const file of picked) {
    const at = merged.findIndex((entry) => entry.path === file.path);
    if (at >= 0) merged[at] = { ...file };
    else merged.push({ ...file });
  }
  return merged;
}

export function removeAttachmentPath(current: readonly PickedEmailAttachment[], path: string): PickedEmailAttachment[] {
  return current.filter((entry) => entry.path !== path);
}

export function formatAttachmentSize(bytes: number): string {
  if (bytes < 1024) return `${bytes} B`;
  if (bytes < 1048576) return `${(bytes / 1024).toFixed(1)} KB`;
  return `${(bytes / 1048576).toFixed(1)} MB`;
}

// Whether the draft differs from what the editor opened with (field order aside).
export function draftChanged(draft: CampaignTemplateInput, opening: CampaignTemplateInput): boolean {
  return !sameValue(draft, opening);
}

function sameValue(a: unknown, b: unknown): boolean {
  if (Object.is(a, b)) return true;
  if (typeof a !== 'object' || typeof b !== 'object' || a === null || b === null) return false;
  if (Array.isArray(a) !== Array.isArray(b)) return false;
  const aKeys = Object.keys(a);
  const bKeys = Object.keys(b);
  if (aKeys.length !== bKeys.length) return false;
  return aKeys.every((key) => Object.hasOwn(b, key) && sameValue((a as Record<string, unknown>)[key], (b as Record<string, unknown>)[key]));
}
