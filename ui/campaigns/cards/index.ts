export { CampaignCard, type CampaignCardProps } from './CampaignCard';
export { CampaignDetailsDialog, type CampaignDetailsDialogProps } from './CampaignDetailsDialog';
export { CampaignStatusChip } from './CampaignStatusChip';
export { CAMPAIGN_STATUS_LABELS, cardEta, cardMenuEntries } from './cardFigures';
import './cards.css';
