import type { AudienceRecipient, CampaignInput } from '../campaignDomain/types';

export function recipient(email: string, extra: Partial<AudienceRecipient> = {}): AudienceRecipient {
  return { contactId: `contact-${email}`, email, firstName: 'Ann', lastName: 'Lee', company: 'Acme', phone: '', jobTitle: '', country: 'IN', city: 'Pune', tags: [], ...extra };
}

export function campaignInput(overrides: Partial<CampaignInput> = {}): CampaignInput {
  return {
    name: 'Launch',
    templateId: 'template-1',
    templateName: 'Welcome',
    subject: 'Hello {{firstName}}',
    previewText: 'Preview',
    plainTextContent: 'Hi there',
    htmlContent: '',
    templateFormat: 'plain-text',
    mergeTags: ['firstName'],
    attachments: [],
    senderAccountId: 'account-1',
    senderName: 'Sales',
    senderEmail: 'sales@example.com',
    sendingMode: 'single',
    senderPoolAccountIds: [],
    senderRotationStrategy: 'round-robin',
    senderFailoverEnabled: true,
    contactListId: 'list-1',
    contactList: 'Leads',
    recipientCount: 1,
    recipientSnapshot: [recipient('ann@example.com')],
    audienceSnapshotCreatedAt: '2025-01-01T00:00:00.000Z',
    scheduledAt: null,
    scheduledTimezone: 'Asia/Kolkata',
    ...overrides,
  };
}
