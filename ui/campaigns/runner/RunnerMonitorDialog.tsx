import { Settings, X } from 'lucide-react';
import { AppButton, ModalBackdrop } from '../../kit';
import type { Campaign } from '../../campaignDomain/types';
import type { DeliveryReport } from '../../delivery/deliveryTypes';
import type { RunnerJob, RunnerSettings } from '../../campaignDomain/runnerTypes';
import { formatCount, formatDateTime, spacedWords } from '../report';
import { RunnerJobCard } from './RunnerJobCard';
import { formatRate, formatRunnerDuration, isLiveJob, jobsOfTab, monitorFigures, policyLine, recipientFeed } from './runnerFigures';
import { useRunnerMonitorTab } from './runnerTabState';

export interface RunnerMonitorDialogProps {
  open: boolean;
  campaigns: readonly Campaign[];
  jobs: Record<string, RunnerJob>;
  reports: Record<string, DeliveryReport>;
  settings: RunnerSettings;
  onClose: () => void;
  onOpenSettings: () => void;
  onPauseCampaign: (campaign: Campaign) => void;
  onResumeCampaign: (campaign: Campaign) => void;
  onOpenReport: (campaign: Campaign) => void;
}

function feedTone(status: string): string {
  if (status === 'sent' || status === 'delivered' || status === 'replied') return 'accepted';
  return status;
}

function MonitorBody({ campaigns, jobs, reports, settings, onClose, onOpenSettings, onPauseCampaign, onResumeCampaign, onOpenReport }: Omit<RunnerMonitorDialogProps, 'open'>) {
  const { tab, setTab } = useRunnerMonitorTab();
  const now = Date.now();
  const allJobs = Object.values(jobs);
  const liveCount = allJobs.filter(isLiveJob).length;
  const figures = monitorFigures(allJobs, now);
  const shown = jobsOfTab(jobs, tab);
  const feed = recipientFeed(reports, campaigns);
  const byId = new Map(campaigns.map((campaign) => [campaign.id, campaign]));

  const tiles: [string, string][] = [
    ['Running', formatCount(figures.running)],
    ['Paused', formatCount(figures.paused)],
    ['Queued', formatCount(figures.queued)],
    ['Processed', formatCount(figures.processed)],
    ['Speed', figures.speed > 0 ? formatRate(figures.speed) : 'Idle'],
    ['Queue ETA', figures.speed > 0 ? formatRunnerDuration(figures.queueEtaSeconds) : '—'],
  ];

  return (
    <ModalBackdrop onClose={onClose} className="runner-control-backdrop">
      <div className="runner-control-modal" role="dialog" aria-modal="true" aria-label="Campaign runner control center">
        <header className="runner-dialog-header">
          <div>
            <span className="panel-kicker">Campaign operations</span>
            <h2>Live Runner Control Center</h2>
            <p>Monitor persistent jobs, queues and recipient delivery activity.</p>
          </div>
          <div className="runner-dialog-header-actions">
            <AppButton variant="secondary" size="small" leftIcon={<Settings size={15} aria-hidden="true" />} onClick={onOpenSettings}>
              Settings
            </AppButton>
            <button type="button" className="modal-close-button" aria-label="Close runner controls" onClick={onClose}>
              <X size={18} aria-hidden="true" />
            </button>
          </div>
        </header>

        <div className="runner-control-tabs" role="tablist" aria-label="Runner jobs">
          <button type="button" role="tab" aria-selected={tab === 'live'} className={tab === 'live' ? 'is-active' : ''} onClick={() => setTab('live')}>
            Live queue <span>{formatCount(liveCount)}</span>
          </button>
          <button type="button" role="tab" aria-selected={tab === 'history'} className={tab === 'history' ? 'is-active' : ''} onClick={() => setTab('history')}>
            Job history <span>{formatCount(allJobs.length)}</span>
          </button>
        </div>

        <div className="runner-control-figures">
          {tiles.map(([label, value]) => (
            <div key={label}>
              <span>{label}</span>
              <strong>{value}</strong>
            </div>
          ))}
        </div>

        <section className="runner-control-policy">
          <div>
            <strong>Current runner policy</strong>
            <p>{policyLine(settings)}</p>
          </div>
          <AppButton variant="secondary" size="small" onClick={onOpenSettings}>
            Configure
          </AppButton>
        </section>

        <div className="runner-control-columns">
          <section className="runner-control-jobs">
            <header>
              <div>
                <h3>Campaign jobs</h3>
                <p>Persistent state and delivery progress</p>
              </div>
              <span>{formatCount(shown.length)} visible</span>
            </header>
            {shown.length === 0 ? (
              <div className="runner-control-empty">
                <strong>No live campaign jobs</strong>
                <p>Start or resume a campaign to see queue state, progress, speed and controls here.</p>
              </div>
            ) : (
              <ul>
                {shown.map((job) => (
                  <RunnerJobCard
                    key={job.campaignId}
                    job={job}
                    campaign={byId.get(job.campaignId)}
                    report={Object.hasOwn(reports, job.campaignId) ? reports[job.campaignId] : undefined}
                    now={now}
                    onPauseCampaign={onPauseCampaign}
                    onResumeCampaign={onResumeCampaign}
                    onOpenReport={onOpenReport}
                  />
                ))}
              </ul>
            )}
          </section>

          <section className="runner-control-feed">
            <header>
              <div>
                <h3>Recent recipient feed</h3>
                <p>Latest persisted delivery record updates</p>
              </div>
              <span>{formatCount(feed.length)} events</span>
            </header>
            {feed.length === 0 ? (
              <p className="runner-control-empty">No recipient events yet</p>
            ) : (
              <ul>
                {feed.map(({ record, campaignName }) => (
                  <li key={`${record.campaignId}-${record.id}`}>
                    <span className={`runner-feed-indicator is-${feedTone(record.status)}`} aria-hidden="true" />
                    <div>
                      <strong>{record.recipientEmail}</strong>
                      <small>
                        {campaignName} · {record.providerLabel} · {record.senderEmail}
                      </small>
                    </div>
                    <span className="runner-feed-status">{spacedWords(record.status)}</span>
                    <time>{formatDateTime(record.updatedAt)}</time>
                  </li>
                ))}
              </ul>
            )}
          </section>
        </div>

        {figures.failedLive > 0 ? (
          <section className="runner-control-alert" role="note">
            <strong>Recipient failures require review</strong>
            <p>
              {formatCount(figures.failedLive)} failed recipient {figures.failedLive === 1 ? 'record' : 'records'} exist across live jobs.
            </p>
          </section>
        ) : null}
      </div>
    </ModalBackdrop>
  );
}

// The "Live Runner Control Center": persisted jobs with live rates, and the latest record updates.
export function RunnerMonitorDialog({ open, ...rest }: RunnerMonitorDialogProps) {
  return open ? <MonitorBody {...rest} /> : null;
}
