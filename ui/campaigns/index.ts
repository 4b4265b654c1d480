export { useCampaignStore, createCampaignStore } from './campaignStore';
export type { CampaignStoreState } from './campaignStore';
export type {
  Campaign,
  CampaignInput,
  CampaignStatus,
  CampaignTemplateFormat,
  CampaignSendingMode,
  SenderRotationStrategy,
  AudienceRecipient,
} from './types';
export { CAMPAIGN_STORAGE_KEY, CAMPAIGN_STORAGE_VERSION } from './types';
export { normalizeCampaignInput, normalizeSnapshot, normalizeScheduledAt, systemTimeZone } from './normalize';
export { migrateCampaign, isStoredCampaign } from './migration';
