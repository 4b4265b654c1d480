import type { Campaign } from '../../campaignDomain/types';
import type { DeliverySummary } from '../../delivery/deliveryTypes';
import { formatCount, formatDate, formatDateTime, spacedWords } from '../report';
import { cardFigures, configuredSenderCount, progressCounts } from './cardFigures';
import { DefinitionCard, DetailTile } from './DetailTile';

function failedHint(failed: number, unconfirmed: number): string {
  const hint = `${formatCount(failed)} failed`;
  return unconfirmed > 0 ? `${hint} · ${formatCount(unconfirmed)} may have been delivered` : hint;
}

// `summary`: the stored report's (none without a report); `unconfirmed`: its records in doubt, null
// when not known.
export function OverviewTab({ campaign, summary, unconfirmed, isRunning }: { campaign: Campaign; summary: DeliverySummary | null; unconfirmed: number | null; isRunning: boolean }) {
  const figures = summary ? cardFigures(summary, unconfirmed) : null;
  const isPool = campaign.sendingMode === 'pool';
  const mode = isPool ? 'Sender pool' : 'Single sender';
  const rotation = spacedWords(campaign.senderRotationStrategy);
  const failover = campaign.senderFailoverEnabled ? 'Enabled' : 'Disabled';
  return (
    <div className="campaign-overview-tab">
      <div className="campaign-detail-tiles">
        <DetailTile label="Recipients" value={formatCount(campaign.recipientCount)} hint={campaign.contactList || 'Audience snapshot'} />
        <DetailTile label="Sender accounts" value={formatCount(configuredSenderCount(campaign))} hint={mode} />
        <DetailTile
          label="Processed"
          value={summary ? `${formatCount(summary.processed)}/${formatCount(summary.total)}` : '0/0'}
          hint={summary ? (isRunning ? 'Campaign is running' : 'Latest saved report') : 'No delivery report yet'}
        />
        <DetailTile label="Accepted" value={formatCount(figures ? figures.sent : 0)} hint={figures ? failedHint(figures.failed, figures.unconfirmed) : 'Waiting for delivery'} />
      </div>

      {summary && figures ? (
        <section className="campaign-detail-progress">
          <div className="campaign-detail-progress-head">
            <strong>{isRunning ? 'Live delivery progress' : 'Delivery progress'}</strong>
            <b>{summary.progress}%</b>
          </div>
          <div className="campaign-progress-bar" aria-hidden="true">
            <span style={{ width: `${Math.min(100, Math.max(0, summary.progress))}%` }} />
          </div>
          <div className="campaign-runner-progress-figures">
            {progressCounts(figures).map(([label, count]) => (
              <span key={label}>
                {label} {formatCount(count)}
              </span>
            ))}
            <span>Replied {formatCount(summary.replied)}</span>
          </div>
        </section>
      ) : null}

      <div className="campaign-detail-cards">
        <DefinitionCard
          title="Campaign content"
          description="Template and message snapshot"
          rows={[
            ['Template', campaign.templateName || 'Legacy content'],
            ['Subject', campaign.subject],
            ['Preview text', campaign.previewText || 'Not configured'],
            ['Format', campaign.templateFormat],
            ['Merge tags', formatCount(campaign.mergeTags.length)],
          ]}
        />
        <DefinitionCard
          title="Sender configuration"
          description="Identity and delivery strategy"
          rows={[
            ['Primary sender', campaign.senderName],
            ['Email', campaign.senderEmail],
            ['Mode', mode],
            ['Rotation', rotation],
            ['Failover', failover],
          ]}
        />
        <DefinitionCard
          title="Audience"
          description="Immutable campaign snapshot"
          rows={[
            ['Contact list', campaign.contactList || 'Not selected'],
            ['Eligible recipients', formatCount(campaign.recipientCount)],
            ['Snapshot created', campaign.audienceSnapshotCreatedAt ? formatDateTime(campaign.audienceSnapshotCreatedAt) : 'Not available'],
            ['Stored recipients', formatCount(campaign.recipientSnapshot.length)],
          ]}
        />
        <DefinitionCard
          title="Schedule and history"
          description="Campaign lifecycle information"
          rows={[
            ['Scheduled', campaign.scheduledAt ? formatDateTime(campaign.scheduledAt) : 'Not scheduled'],
            ['Timezone', campaign.scheduledTimezone],
            ['Created', formatDate(campaign.createdAt)],
            ['Last updated', formatDate(campaign.updatedAt)],
          ]}
        />
      </div>

      <section className="campaign-detail-card campaign-detail-foundation">
        <h3>Campaign detail foundation</h3>
        <p>Overview, Recipients, Sender pool, Activity and Analytics are live. Campaign Detail is feature complete.</p>
      </section>
    </div>
  );
}
