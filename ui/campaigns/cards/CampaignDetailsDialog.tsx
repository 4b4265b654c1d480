import { useMemo, useState } from 'react';
import { ArrowLeft, X } from 'lucide-react';
import { AppButton, ModalBackdrop } from '../../kit';
import type { Campaign } from '../../campaignDomain/types';
import type { DeliveryRecord, DeliveryReport, DeliverySummary } from '../../delivery/deliveryTypes';
import { unconfirmedOf } from '../../delivery/reportIndexes';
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
  // The stored report's records are being read: the tabs that need them all wait.
  reading?: boolean;
  // While they are read: the report's stored summary and its first records (none until they are
  // read), which the overview and the recipients show meanwhile.
  preview?: DetailsPreview | null;
  isRunning?: boolean;
  onClose: () => void;
  onEdit: (campaign: Campaign) => void;
  onViewReport: (campaign: Campaign) => void;
}

export interface DetailsPreview {
  summary: DeliverySummary;
  savedAt: string;
  // The records in doubt, null when the stored summary does not know it.
  unconfirmed: number | null;
  records: readonly DeliveryRecord[];
}

type DetailTab = 'overview' | 'recipients' | 'sender-pool' | 'activity' | 'analytics';

const TABS: { id: DetailTab; label: string }[] = [
  { id: 'overview', label: 'Overview' },
  { id: 'recipients', label: 'Recipients' },
  { id: 'sender-pool', label: 'Sender pool' },
  { id: 'activity', label: 'Activity' },
  { id: 'analytics', label: 'Analytics' },
];

// Stands in for the analytics panel until the records it is computed from are read.
function ComputingAnalytics() {
  return (
    <div className="campaign-analytics-empty campaign-detail-empty" role="status">
      <h3>Computing the campaign analytics…</h3>
    </div>
  );
}

function DetailsView({ campaign, report, reading, preview, isRunning, onClose, onEdit, onViewReport }: Required<Omit<CampaignDetailsDialogProps, 'campaign'>> & { campaign: Campaign }) {
  const [tab, setTab] = useState<DetailTab>('overview');
  // Until the records are read, the stored summary with the first records stands for the report.
  const waiting = reading && !report;
  const previewReport = useMemo<DeliveryReport | null>(
    () => (preview ? { campaignId: campaign.id, records: preview.records, summary: preview.summary, savedAt: preview.savedAt } : null),
    [campaign.id, preview],
  );
  const shown = waiting ? previewReport : report;
  const unconfirmed = waiting ? (preview?.unconfirmed ?? null) : report ? unconfirmedOf(report.records) : null;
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
            {shown ? (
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
          {waiting && !previewReport ? (
            <ReadingReport />
          ) : (
            <>
              {tab === 'overview' ? <OverviewTab campaign={campaign} summary={shown?.summary ?? null} unconfirmed={unconfirmed} isRunning={isRunning} /> : null}
              {tab === 'recipients' ? <RecipientsTab report={shown} reading={waiting} unconfirmed={unconfirmed} /> : null}
              {tab === 'sender-pool' ? waiting ? <ReadingReport /> : <SenderPoolTab campaign={campaign} report={report} /> : null}
              {tab === 'activity' ? waiting ? <ReadingReport /> : <ActivityTab campaign={campaign} report={report} /> : null}
              {tab === 'analytics' ? waiting ? <ComputingAnalytics /> : <CampaignAnalyticsPanel campaign={campaign} report={report} /> : null}
            </>
          )}
        </div>
      </div>
    </ModalBackdrop>
  );
}

// The full-window view of one campaign. It returns to "Overview" whenever another campaign is shown
// (the view is keyed by the campaign's id).
export function CampaignDetailsDialog({ campaign, report = null, reading = false, preview = null, isRunning = false, onClose, onEdit, onViewReport }: CampaignDetailsDialogProps) {
  if (!campaign) return null;
  return (
    <DetailsView
      key={campaign.id}
      campaign={campaign}
      report={report}
      reading={reading}
      preview={preview}
      isRunning={isRunning}
      onClose={onClose}
      onEdit={onEdit}
      onViewReport={onViewReport}
    />
  );
}
