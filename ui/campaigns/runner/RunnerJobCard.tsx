import { AlertOctagon, CheckCircle2, Loader2, PauseCircle } from 'lucide-react';
import { AppButton } from '../../kit';
import type { Campaign } from '../../campaignDomain/types';
import type { DeliveryReport } from '../../delivery/deliveryTypes';
import type { RunnerJob } from '../../campaignDomain/runnerTypes';
import { formatCount, formatDateTime } from '../report';
import { acceptedOfReport, formatRate, formatRunnerDuration, jobButtons, jobNote, jobRate, statusIconKind } from './runnerFigures';

const icons = { failure: AlertOctagon, running: Loader2, paused: PauseCircle, done: CheckCircle2 };

export interface RunnerJobCardProps {
  job: RunnerJob;
  campaign: Campaign | undefined;
  report: DeliveryReport | undefined;
  now: number;
  onPauseCampaign: (campaign: Campaign) => void;
  onResumeCampaign: (campaign: Campaign) => void;
  onOpenReport: (campaign: Campaign) => void;
}

export function RunnerJobCard({ job, campaign, report, now, onPauseCampaign, onResumeCampaign, onOpenReport }: RunnerJobCardProps) {
  const Icon = icons[statusIconKind(job.status)];
  const rate = jobRate(job, now);
  const buttons = jobButtons(job, campaign, report !== undefined);
  const note = jobNote(job);
  const progress = Math.min(100, Math.max(0, job.progress));
  const name = campaign ? campaign.name : 'Stored campaign job';
  return (
    <li className={`runner-job-card is-${job.status}`} aria-label={name}>
      <header>
        <span className="runner-job-icon" aria-hidden="true">
          <Icon size={18} />
        </span>
        <div>
          <strong>{name}</strong>
          <small>Updated {formatDateTime(job.updatedAt)}</small>
        </div>
        <span className={`runner-job-status is-${job.status}`}>{job.status}</span>
      </header>
      <div className="runner-job-progress">
        <span>
          {formatCount(job.processedRecipients)} of {formatCount(job.totalRecipients)} processed
        </span>
        <b>{job.progress}%</b>
      </div>
      <div className="runner-progress-bar" aria-hidden="true">
        <span style={{ width: `${progress}%` }} />
      </div>
      <dl className="runner-job-figures">
        <div>
          <dt>Accepted</dt>
          <dd>{formatCount(acceptedOfReport(report))}</dd>
        </div>
        <div>
          <dt>Failed</dt>
          <dd>{formatCount(job.failedRecipients)}</dd>
        </div>
        <div>
          <dt>Remaining</dt>
          <dd>{formatCount(job.remainingRecipients)}</dd>
        </div>
        <div>
          <dt>Speed</dt>
          <dd>{rate > 0 ? formatRate(rate) : '—'}</dd>
        </div>
        <div>
          <dt>ETA</dt>
          <dd>{rate > 0 ? formatRunnerDuration(job.remainingRecipients / rate) : '—'}</dd>
        </div>
      </dl>
      {note ? <p className="runner-job-note">{note}</p> : null}
      {campaign && (buttons.pause || buttons.resume || buttons.report) ? (
        <div className="runner-job-actions">
          {buttons.pause ? (
            <AppButton variant="secondary" size="small" onClick={() => onPauseCampaign(campaign)}>
              Pause
            </AppButton>
          ) : null}
          {buttons.resume ? (
            <AppButton size="small" onClick={() => onResumeCampaign(campaign)}>
              Resume
            </AppButton>
          ) : null}
          {buttons.report ? (
            <AppButton variant="ghost" size="small" onClick={() => onOpenReport(campaign)}>
              Delivery report
            </AppButton>
          ) : null}
        </div>
      ) : null}
    </li>
  );
}
