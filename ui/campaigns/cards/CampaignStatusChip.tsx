import type { CampaignStatus } from '../../campaignDomain/types';
import { CAMPAIGN_STATUS_LABELS } from './cardFigures';

export function CampaignStatusChip({ status }: { status: CampaignStatus }) {
  return <span className={`campaign-status campaign-status-${status}`}>{CAMPAIGN_STATUS_LABELS[status] ?? status}</span>;
}
