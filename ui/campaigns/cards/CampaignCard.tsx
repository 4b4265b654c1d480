import { AlertTriangle, CalendarClock, Users } from 'lucide-react';
import { AppButton } from '../../kit';
import type { Campaign, CampaignStatus } from '../../campaignDomain/types';
import type { DeliverySummary } from '../../delivery/deliveryTypes';
import { formatCount, formatDateTime, formatShortDate } from '../report';
import { CampaignCardMenu } from './CampaignCardMenu';
import { CampaignStatusChip } from './CampaignStatusChip';
import { cardEta, type CardPace, cardFigures, cardMenuEntries, progressCounts, progressTitle, scheduleState, statusOfAction, type CardAction } from './cardFigures';
import { jobRate } from '../runner/runnerFigures';
import type { RunnerJob } from '../../campaignDomain/runnerTypes';
import { useNowEvery, useNowUntil } from './useNow';

export interface CampaignCardProps {
  campaign: Campaign;
  isSelected?: boolean;
  onSelectionChange?: (campaignId: string) => void;
  configurationIssue?: string | null;
  hasDeliveryReport?: boolean;
  deliverySummary?: DeliverySummary | null;
  // How many of the summary's failed recipients are in doubt (may have been delivered); none when
  // not known.
  unconfirmed?: number | null;
  isRunning?: boolean;
  // The runner's pacing, and the campaign's job (its rate while it runs): the ETA comes from them.
  sendDelaySeconds?: number;
  concurrentSends?: number;
  runnerJob?: RunnerJob | null;
  onEdit: (campaign: Campaign) => void;
  onDelete: (campaign: Campaign) => void;
  onDuplicate: (campaign: Campaign) => void;
  onViewReport: (campaign: Campaign) => void;
  onViewDetails: (campaign: Campaign) => void;
  onStatusChange: (campaign: Campaign, status: Extract<CampaignStatus, 'active' | 'paused' | 'completed'>) => void;
}

function ProgressBlock({
  campaign,
  summary,
  unconfirmed,
  isRunning,
  pace,
}: {
  campaign: Campaign;
  summary: DeliverySummary;
  unconfirmed: number | null;
  isRunning: boolean;
  pace: Omit<CardPace, 'rate'> & { job: RunnerJob | null };
}) {
  // While the campaign runs, the ETA follows its rate, also between two sends.
  const now = useNowEvery(1000, isRunning && summary.remaining > 0);
  const rate = isRunning && pace.job ? jobRate(pace.job, now) : 0;
  return (
    <section className="campaign-runner-progress" aria-label="Delivery progress">
      <div className="campaign-runner-progress-head">
        <strong>{progressTitle(campaign.status, isRunning, summary)}</strong>
        <span>
          {formatCount(summary.processed)} of {formatCount(summary.total)} processed
        </span>
      </div>
      <div className="campaign-progress-row">
        <div className="campaign-progress-bar" aria-hidden="true">
          <span style={{ width: `${Math.min(100, Math.max(0, summary.progress))}%` }} />
        </div>
        <b>{summary.progress}%</b>
      </div>
      <div className="campaign-runner-progress-figures">
        {progressCounts(cardFigures(summary, unconfirmed)).map(([label, count]) => (
          <span key={label}>
            {label} {formatCount(count)}
          </span>
        ))}
        {summary.remaining > 0 ? <span>ETA {cardEta(summary.remaining, { rate, concurrentSends: pace.concurrentSends, delaySeconds: pace.delaySeconds })}</span> : null}
      </div>
    </section>
  );
}

// One campaign in the Campaigns page's list. It only reads; every change is a callback.
export function CampaignCard({
  campaign,
  isSelected = false,
  onSelectionChange,
  configurationIssue = null,
  hasDeliveryReport = false,
  deliverySummary = null,
  unconfirmed = 0,
  isRunning = false,
  sendDelaySeconds = 1,
  concurrentSends = 1,
  runnerJob = null,
  onEdit,
  onDelete,
  onDuplicate,
  onViewReport,
  onViewDetails,
  onStatusChange,
}: CampaignCardProps) {
  const scheduledTime = campaign.status === 'scheduled' && campaign.scheduledAt ? Date.parse(campaign.scheduledAt) : NaN;
  const now = useNowUntil(Number.isFinite(scheduledTime) ? scheduledTime : null);
  const schedule = scheduleState(campaign, now);
  const isPool = campaign.sendingMode === 'pool';

  const choose = (action: CardAction) => {
    const status = statusOfAction(action);
    if (status) {
      onStatusChange(campaign, status);
      return;
    }
    if (action === 'view-details') onViewDetails(campaign);
    else if (action === 'view-report') onViewReport(campaign);
    else if (action === 'edit') onEdit(campaign);
    else if (action === 'duplicate') onDuplicate(campaign);
    else if (action === 'delete') onDelete(campaign);
  };

  const classes = ['campaign-card'];
  if (configurationIssue) classes.push('campaign-card-has-issue');
  if (isSelected) classes.push('campaign-card-selected');

  return (
    <article className={classes.join(' ')} aria-label={campaign.name}>
      <header className="campaign-card-header">
        {onSelectionChange ? (
          <input
            type="checkbox"
            className="campaign-card-select"
            checked={isSelected}
            aria-label={`Select ${campaign.name}`}
            onChange={() => onSelectionChange(campaign.id)}
          />
        ) : null}
        <div className="campaign-card-title">
          <div className="campaign-card-name-row">
            <h3>{campaign.name}</h3>
            <CampaignStatusChip status={campaign.status} />
          </div>
          <p className="campaign-card-subject">{campaign.subject}</p>
        </div>
        <CampaignCardMenu name={campaign.name} entries={cardMenuEntries(campaign.status, hasDeliveryReport)} onChoose={choose} />
      </header>

      {configurationIssue ? (
        <div className="campaign-card-issue" role="note">
          <AlertTriangle size={16} aria-hidden="true" />
          <div>
            <strong>Configuration issue</strong>
            <p>{configurationIssue}</p>
          </div>
        </div>
      ) : null}

      {schedule !== 'none' ? (
        <div className={schedule === 'reached' ? 'campaign-card-schedule is-issue' : 'campaign-card-schedule'}>
          <CalendarClock size={16} aria-hidden="true" />
          <div>
            <strong>{schedule === 'reached' ? 'Scheduled time reached' : 'Automatic delivery scheduled'}</strong>
            <p>
              {formatDateTime(campaign.scheduledAt)} · {campaign.scheduledTimezone}
            </p>
          </div>
        </div>
      ) : null}

      {deliverySummary ? (
        <ProgressBlock
          campaign={campaign}
          summary={deliverySummary}
          unconfirmed={unconfirmed}
          isRunning={isRunning}
          pace={{ delaySeconds: sendDelaySeconds, concurrentSends, job: runnerJob }}
        />
      ) : null}

      <div className="campaign-card-details">
        <span>
          <Users size={14} aria-hidden="true" /> {formatCount(campaign.recipientCount)} recipients
        </span>
        <span>
          {campaign.status === 'scheduled' && campaign.scheduledAt
            ? `Sends ${formatDateTime(campaign.scheduledAt)}`
            : `Updated ${formatShortDate(campaign.updatedAt)}`}
        </span>
      </div>

      <footer className="campaign-card-footer">
        <div className="campaign-card-sender">
          {isPool ? (
            <>
              <small>Sender pool</small>
              <strong>{formatCount(Math.max(1, campaign.senderPoolAccountIds.length))} accounts</strong>
              <span>Primary: {campaign.senderEmail}</span>
            </>
          ) : (
            <>
              <small>Sender</small>
              <strong>{campaign.senderName}</strong>
              <span>{campaign.senderEmail}</span>
            </>
          )}
        </div>
        <div className="campaign-card-actions">
          {hasDeliveryReport ? (
            <AppButton variant="secondary" size="small" onClick={() => onViewReport(campaign)}>
              Report
            </AppButton>
          ) : null}
          <AppButton variant="secondary" size="small" onClick={() => onEdit(campaign)}>
            Edit
          </AppButton>
        </div>
      </footer>
    </article>
  );
}
