import { useState } from 'react';
import { ArrowLeft, X } from 'lucide-react';
import { AppButton, ModalBackdrop } from '../../kit';
import type { Campaign } from '../../campaignDomain/types';
import type { DeliveryReport } from '../../delivery/deliveryTypes';
import { CampaignAnalyticsPanel } from '../campaignAnalytics';
import { ReadingReport } from '../report/ReadingReport';
import { ActivityTab } from './ActivityTab';
import { CampaignStatusChip } from './CampaignStatusChip';
import { OverviewTab } from './OverviewTab';
import { RecipientsTab } from './RecipientsTab';
import { SenderPoolTab } from './SenderPoolTab';

export interface CampaignDetailsDialogProps {
  campaign?: Campaign | null;
  report?: DeliveryReport | null;
  // The stored report's records are being read: the tabs that show them wait.
  reading?: boolean;
  isRunning?: boolean;
  onClose: () => void;
  onEdit: (campaign: Campaign) => void;
  onViewReport: (campaign: Campaign) => void;
}

type DetailTab = 'overview' | 'recipients' | 'sender-pool' | 'activity' | 'analytics';

const TABS: { id: DetailTab; label: string }[] = [
  { id: 'overview', label: 'Overview' },
  { id: 'recipients', label: 'Recipients' },
  { id: 'sender-pool', label: 'Sender pool' },
  { id: 'activity', label: 'Activity' },
  { id: 'analytics', label: 'Analytics' },
];

function DetailsView({ campaign, report, reading, isRunning, onClose, onEdit, onViewReport }: Required<Omit<CampaignDetailsDialogProps, 'campaign'>> & { campaign: Campaign }) {
  const [tab, setTab] = useState<DetailTab>('overview');
  return (
    <ModalBackdrop onClose={onClose} closeOnBackdrop={false} className="campaign-detail-backdrop">
      <div className="campaign-detail-shell" role="dialog" aria-modal="true" aria-label={`Campaign details for ${campaign.name}`}>
        <header className="campaign-detail-header">
          <AppButton variant="ghost" size="small" leftIcon={<ArrowLeft size={16} aria-hidden="true" />} onClick={onClose}>
            Back to campaigns
          </AppButton>
          <div className="campaign-detail-title">
            <div className="campaign-card-name-row">
              <h2>{campaign.name}</h2>
              <CampaignStatusChip status={campaign.status} />
            </div>
            <p>{campaign.subject}</p>
          </div>
          <div className="campaign-detail-actions">
            {report ? (
              <AppButton variant="secondary" size="small" onClick={() => onViewReport(campaign)}>
                Delivery report
              </AppButton>
            ) : null}
            <AppButton size="small" onClick={() => onEdit(campaign)}>
              Edit campaign
            </AppButton>
            <button type="button" className="modal-close-button" aria-label="Close campaign details" onClick={onClose}>
              <X size={18} aria-hidden="true" />
            </button>
          </div>
        </header>
        <nav className="campaign-detail-tabs" aria-label="Campaign detail sections">
          {TABS.map((entry) => (
            <button
              key={entry.id}
              type="button"
              className={tab === entry.id ? 'campaign-detail-tab is-active' : 'campaign-detail-tab'}
              aria-current={tab === entry.id ? 'page' : undefined}
              onClick={() => setTab(entry.id)}
            >
              {entry.label}
            </button>
          ))}
        </nav>
        <div className="campaign-detail-body">
          {reading && !report ? (
            <ReadingReport />
          ) : (
            <>
              {tab === 'overview' ? <OverviewTab campaign={campaign} report={report} isRunning={isRunning} /> : null}
              {tab === 'recipients' ? <RecipientsTab report={report} /> : null}
              {tab === 'sender-pool' ? <SenderPoolTab campaign={campaign} report={report} /> : null}
              {tab === 'activity' ? <ActivityTab campaign={campaign} report={report} /> : null}
              {tab === 'analytics' ? <CampaignAnalyticsPanel campaign={campaign} report={report} /> : null}
            </>
          )}
        </div>
      </div>
    </ModalBackdrop>
  );
}

// The full-window view of one campaign. It returns to "Overview" whenever another campaign is shown
// (the view is keyed by the campaign's id).
export function CampaignDetailsDialog({ campaign, report = null, reading = false, isRunning = false, onClose, onEdit, onViewReport }: CampaignDetailsDialogProps) {
  if (!campaign) return null;
  return (
    <DetailsView
      key={campaign.id}
      campaign={campaign}
      report={report}
      reading={reading}
      isRunning={isRunning}
      onClose={onClose}
      onEdit={onEdit}
      onViewReport={onViewReport}
    />
  );
}
