import { TEMPLATE_STORAGE_KEY, type CampaignTemplate, type CampaignTemplateInput } from '../templateDomain/types';

export function templateInput(overrides: Partial<CampaignTemplateInput> = {}): CampaignTemplateInput {
  return {
    name: 'Welcome',
    subject: 'Hello {{firstName|there}}',
    plainTextContent: 'Hi {{firstName}}, welcome aboard.',
    htmlContent: '',
    format: 'plain-text',
    status: 'draft',
    attachments: [],
    previewText: '',
    senderDisplayNames: [],
    appendSenderSignature: false,
    deliveryMode: 'email',
    pdfEmailMessage: '',
    pdfFileName: '',
    category: 'Sales',
    purpose: 'marketing',
    includeComplianceFooter: false,
    businessName: '',
    postalAddress: '',
    unsubscribeText: 'Unsubscribe from future emails',
    ...overrides,
  };
}

export function storedTemplate(overrides: Partial<CampaignTemplate> = {}): CampaignTemplate {
  return {
    id: 'template-1-abc',
    name: 'Welcome',
    subject: 'Hello',
    plainTextContent: 'Hi there',
    htmlContent: '',
    format: 'plain-text',
    status: 'draft',
    attachments: [],
    mergeTags: [],
    previewText: '',
    senderDisplayNames: [],
    appendSenderSignature: false,
    deliveryMode: 'email',
    pdfEmailMessage: '',
    pdfFileName: '',
    category: '',
    purpose: 'marketing',
    includeComplianceFooter: false,
    businessName: '',
    postalAddress: '',
    unsubscribeText: 'Unsubscribe from future emails',
    createdAt: '2025-01-01T00:00:00.000Z',
    updatedAt: '2025-01-01T00:00:00.000Z',
    ...overrides,
  };
}

export function storeText(templates: unknown, version = 3): string {
  return JSON.stringify({ state: { templates }, version });
}

export function putStored(templates: unknown, version = 3): string {
  const text = storeText(templates, version);
  localStorage.setItem(TEMPLATE_STORAGE_KEY, text);
  return text;
}
