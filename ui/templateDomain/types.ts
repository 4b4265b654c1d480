// Records of reusable messages and the vocabulary of merge fields they may hold.

// One file chosen with the attachment picker (or written by the generated-PDF command), as the
// core returns it and as templates and campaigns keep it.
export interface PickedEmailAttachment {
  id: string;
  name: string;
  path: string;
  size: number;
  contentType: string;
}

export type TemplateFormat = 'plain-text' | 'html';
export type TemplateStatus = 'draft' | 'ready' | 'archived';
export type TemplateDeliveryMode = 'email' | 'pdf-attachment';
export type TemplatePurpose = 'marketing' | 'newsletter' | 'cold-outreach' | 'transactional';

export interface CampaignTemplate {
  id: string;
  name: string;
  subject: string;
  plainTextContent: string;
  htmlContent: string;
  format: TemplateFormat;
  status: TemplateStatus;
  attachments: PickedEmailAttachment[];
  mergeTags: string[];
  previewText: string;
  senderDisplayNames: string[];
  appendSenderSignature: boolean;
  deliveryMode: TemplateDeliveryMode;
  pdfEmailMessage: string;
  pdfFileName: string;
  category: string;
  purpose: TemplatePurpose;
  includeComplianceFooter: boolean;
  businessName: string;
  postalAddress: string;
  unsubscribeText: string;
  createdAt: string;
  updatedAt: string;
}

// What the template editor submits.
export type CampaignTemplateInput = Omit<CampaignTemplate, 'id' | 'mergeTags' | 'createdAt' | 'updatedAt'>;

export type TemplateActionResult = { success: true } | { success: false; message: string };

export type MergeFieldSource = 'Contact data' | 'Sender identity' | 'Sender account' | 'System' | 'Generated' | 'Compliance';

export type MergeFieldKey =
  | 'firstName'
  | 'lastName'
  | 'fullName'
  | 'email'
  | 'company'
  | 'jobTitle'
  | 'city'
  | 'country'
  | 'senderName'
  | 'senderEmail'
  | 'date'
  | 'time'
  | 'referenceId'
  | 'uuid'
  | 'randomNumber'
  | 'randomLetters'
  | 'emoji'
  | 'greeting'
  | 'choose'
  | 'unsubscribeUrl';

export interface MergeField {
  key: MergeFieldKey;
  // The text the editor inserts.
  token: string;
  label: string;
  description: string;
  source: MergeFieldSource;
  // The example value shown beside the field.
  preview: string;
}

export const TEMPLATE_STORAGE_KEY = 'velmora-template-storage';
export const TEMPLATE_STORAGE_VERSION = 3;
