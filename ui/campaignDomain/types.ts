import type { PickedEmailAttachment } from '../templateDomain';

export type CampaignStatus = 'draft' | 'scheduled' | 'active' | 'paused' | 'completed';
export type CampaignTemplateFormat = 'plain-text' | 'html';
export type CampaignSendingMode = 'single' | 'pool';
export type SenderRotationStrategy = 'round-robin' | 'highest-remaining' | 'fill-one-first';

// One entry of a campaign's frozen audience.
export interface AudienceRecipient {
  contactId: string;
  email: string;
  firstName: string;
  lastName: string;
  company: string;
  phone: string;
  jobTitle: string;
  country: string;
  city: string;
  tags: string[];
}

export interface Campaign {
  id: string;
  name: string;
  templateId: string | null;
  templateName: string;
  subject: string;
  previewText: string;
  plainTextContent: string;
  htmlContent: string;
  templateFormat: CampaignTemplateFormat;
  mergeTags: string[];
  attachments: PickedEmailAttachment[];
  senderAccountId: string | null;
  senderName: string;
  senderEmail: string;
  sendingMode: CampaignSendingMode;
  senderPoolAccountIds: string[];
  senderRotationStrategy: SenderRotationStrategy;
  senderFailoverEnabled: boolean;
  contactListId: string | null;
  contactList: string;
  recipientCount: number;
  recipientSnapshot: AudienceRecipient[];
  audienceSnapshotCreatedAt: string | null;
  scheduledAt: string | null;
  scheduledTimezone: string;
  status: CampaignStatus;
  createdAt: string;
  updatedAt: string;
}

// The campaign fields as the campaign form submits them.
export type CampaignInput = Omit<Campaign, 'id' | 'status' | 'createdAt' | 'updatedAt'>;

export const CAMPAIGN_STORAGE_KEY = 'velmora-campaign-storage';
export const CAMPAIGN_STORAGE_VERSION = 8;
