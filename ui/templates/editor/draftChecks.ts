// The template editor's own checks of a draft before it goes to the store, and the input it then
// hands over. The store checks again (names, the compliance identity of a ready template).

import { containsBrandName, isSenderPoolLabel } from '../../templateDomain/brandRules';
import type { CampaignTemplateInput, PickedEmailAttachment } from '../../templateDomain/types';

export const EDITOR_MESSAGES = {
  nameRequired: 'Template name is required.',
  subjectRequired: 'Email subject is required.',
  plainTextRequired: 'Plain-text email content is required.',
  brandInContent:
    "Remove Velmora from customer-facing sender names and message content. Velmora is the software brand, not the customer's outbound identity.",
  htmlRequired: 'HTML content is required when HTML format is selected.',
  pdfNeedsHtml: 'Personalized PDF delivery requires an HTML template.',
  pdfMessageRequired: 'Add the email message that will accompany the personalized PDF attachment.',
  pdfFileNameRequired: 'Add a file name for the personalized PDF attachment.',
  saveFailed: 'Unable to save email template.',
  variantNeedsTwo: 'Add at least two variant alternatives, one per line.',
  attachmentFailed: 'Could not add the selected attachment.',
} as const;

function blank(value: string): boolean {
  return value.trim() === '';
}

// The first failing check's message, or null when the draft may be submitted.
export function checkTemplateDraft(draft: CampaignTemplateInput): string | null {
  if (blank(draft.name)) return EDITOR_MESSAGES.nameRequired;
  if (blank(draft.subject)) return EDITOR_MESSAGES.subjectRequired;
  if (blank(draft.plainTextContent)) return EDITOR_MESSAGES.plainTextRequired;
  const customerFacing = [
    draft.subject,
    draft.previewText,
    draft.plainTextContent,
    draft.htmlContent,
    draft.businessName,
    draft.postalAddress,
    draft.unsubscribeText,
    ...draft.senderDisplayNames,
  ];
  if (customerFacing.some(containsBrandName)) return EDITOR_MESSAGES.brandInContent;
  if (draft.format === 'html' && blank(draft.htmlContent)) return EDITOR_MESSAGES.htmlRequired;
  if (draft.deliveryMode === 'pdf-attachment') {
    if (draft.format !== 'html') return EDITOR_MESSAGES.pdfNeedsHtml;
    if (blank(draft.pdfEmailMessage)) return EDITOR_MESSAGES.pdfMessageRequired;
    if (blank(draft.pdfFileName)) return EDITOR_MESSAGES.pdfFileNameRequired;
  }
  return null;
}

function copyAttachment(attachment: PickedEmailAttachment): PickedEmailAttachment {
  return { id: attachment.id, name: attachment.name, path: attachment.path, size: attachment.size, contentType: attachment.contentType };
}

// The sender pool as submitted: trimmed names, without empty lines and without the pool's labels
// pasted in as names.
export function submittedSenderNames(names: readonly string[]): string[] {
  return names.map((name) => name.trim()).filter((name) => name !== '' && !isSenderPoolLabel(name));
}

// The input handed to the store once the checks pass.
export function prepareTemplateSubmission(draft: CampaignTemplateInput): CampaignTemplateInput {
  return {
    name: draft.name.trim(),
    subject: draft.subject.trim(),
    plainTextContent: draft.plainTextContent.trim(),
    htmlContent: draft.htmlContent.trim(),
    format: draft.format,
    status: draft.status,
    attachments: draft.attachments.map(copyAttachment),
    previewText: draft.previewText.trim(),
    senderDisplayNames: submittedSenderNames(draft.senderDisplayNames),
    appendSenderSignature: draft.appendSenderSignature,
    deliveryMode: draft.deliveryMode,
    pdfEmailMessage: draft.pdfEmailMessage.trim(),
    pdfFileName: draft.pdfFileName.trim(),
    category: draft.category.trim(),
    purpose: draft.purpose,
    includeComplianceFooter: draft.includeComplianceFooter,
    businessName: draft.businessName.trim(),
    postalAddress: draft.postalAddress.trim(),
    unsubscribeText: draft.unsubscribeText.trim(),
  };
}
