export { CampaignsPage } from './CampaignsPage';
export { campaignsController } from './applicationController';
export { CampaignsController, RUN_MESSAGES } from './campaignsController';
export type { CampaignsServices } from './campaignsController';
export { checkCampaign, templateOf, senderOf, CHECK_MESSAGES } from './campaignCheck';
export type { CampaignValidation } from './campaignCheck';
export { CampaignScheduler, dueCampaigns, SCHEDULER_INTERVAL_MS } from './campaignScheduler';
export { MailboxSyncLoop, MAILBOX_SYNC_INTERVAL_MS, MAILBOX_SCAN_MESSAGES } from './mailboxSyncLoop';
export type { SenderPreflightEntry, CampaignNotice } from './pageState';
