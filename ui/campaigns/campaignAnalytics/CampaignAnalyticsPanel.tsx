import { useEffect, useMemo, useState, type CSSProperties, type ReactNode } from 'react';
import { Download } from 'lucide-react';
import { AppButton } from '../../kit';
import type { Campaign } from '../../campaignDomain/types';
import type { DeliveryReport } from '../../delivery/deliveryTypes';
import { unconfirmedOf } from '../../delivery/reportIndexes';
import { downloadTextFile, failureReasonLabel, formatCount, notSavedText, useDownloadWaits, useTimedNotice } from '../report';
import {
  campaignAnalytics,
  campaignAnalyticsInSlices,
  formatAnalyticsDuration,
  keptCampaignAnalytics,
  rateOf,
  trendBars,
  type CampaignAnalytics,
} from './campaignAnalyticsFigures';
import { analyticsCsvFile, analyticsJsonFile } from './campaignAnalyticsExports';

export interface CampaignAnalyticsPanelProps {
  campaign: Campaign;
  report?: DeliveryReport | null;
}

const NOTICE_MS = 3200;
// Up to this many records the figures are computed at once, as the tab is shown.
const FIGURES_AT_ONCE = 5000;

function Heading({ title, description, children }: { title: string; description: string; children?: ReactNode }) {
  return (
    <header className="campaign-analytics-heading">
      <div>
        <h3>{title}</h3>
        <p>{description}</p>
      </div>
      {children}
    </header>
  );
}

function RateBar({ rate }: { rate: number }) {
  return (
    <span className="campaign-analytics-bar" aria-hidden="true">
      <span style={{ width: `${Math.min(100, Math.max(0, rate))}%` }} />
    </span>
  );
}

// `unconfirmed`: the recipients in doubt, a figure of their own after the failure rate when there
// are any.
function Figures({ analytics, unconfirmed }: { analytics: CampaignAnalytics; unconfirmed: number }) {
  const { summary } = analytics;
  const figures: [string, string, string][] = [
    ['Acceptance rate', `${summary.acceptanceRate}%`, `${formatCount(summary.accepted)} of ${formatCount(summary.total)} recipients`],
    ['Failure rate', `${summary.failureRate}%`, `${formatCount(summary.failed)} failed`],
  ];
  if (unconfirmed > 0) figures.push(['May have been delivered', `${rateOf(unconfirmed, summary.total)}%`, `${formatCount(unconfirmed)} handed over, never confirmed`]);
  figures.push(
    ['Reply rate', `${summary.replyRate}%`, `${formatCount(summary.replied)} recorded replies`],
    ['Average queue time', formatAnalyticsDuration(summary.averageQueueTimeMs), 'Queued to sending'],
    ['Average send time', formatAnalyticsDuration(summary.averageSendTimeMs), 'Sending to final record'],
  );
  return (
    <div className="campaign-analytics-figures" style={{ '--analytics-figures': figures.length } as CSSProperties}>
      {figures.map(([label, value, hint]) => (
        <div key={label} className="campaign-analytics-figure">
          <span>{label}</span>
          <strong>{value}</strong>
          <small>{hint}</small>
        </div>
      ))}
    </div>
  );
}

// The Analytics tab of the campaign details: figures derived from the stored delivery report.
export function CampaignAnalyticsPanel({ campaign, report = null }: CampaignAnalyticsPanelProps) {
  // A small report's figures are computed at once; a large one's in slices that yield to the
  // page, kept with the report for as long as it is unchanged.
  const immediate = useMemo(
    () => (report ? (keptCampaignAnalytics(campaign, report, new Date()) ?? (report.records.length <= FIGURES_AT_ONCE ? campaignAnalytics(campaign, report, new Date()) : null)) : null),
    [campaign, report],
  );
  const [sliced, setSliced] = useState<{ report: DeliveryReport; campaign: Campaign; analytics: CampaignAnalytics } | null>(null);
  useEffect(() => {
    if (!report || immediate) return;
    let stopped = false;
    void campaignAnalyticsInSlices(campaign, report, new Date(), { cancelled: () => stopped }).then((analytics) => {
      if (analytics && !stopped) setSliced({ report, campaign, analytics });
    });
    return () => {
      stopped = true;
    };
  }, [campaign, report, immediate]);
  const analytics = immediate ?? (sliced && sliced.report === report && sliced.campaign === campaign ? sliced.analytics : null);
  const [notice, showNotice] = useTimedNotice<string>(NOTICE_MS);
  const trackDownload = useDownloadWaits();

  if (report && !analytics) {
    return (
      <div className="campaign-analytics-empty campaign-detail-empty" role="status">
        <h3>Computing the campaign analytics…</h3>
      </div>
    );
  }

  if (!report || !analytics) {
    return (
      <div className="campaign-analytics-empty campaign-detail-empty">
        <h3>No analytics report is stored</h3>
        <p>Campaign-level analytics will appear after recipient delivery records are created.</p>
      </div>
    );
  }

  const download = (kind: 'csv' | 'json') => {
    // The figures shown, with the time of the download (the records are not gone through again).
    const fresh: CampaignAnalytics = { ...analytics, generatedAt: new Date().toISOString() };
    const file = kind === 'csv' ? analyticsCsvFile(campaign.name, fresh) : analyticsJsonFile(campaign.name, fresh);
    // Said once the shell reports where the file went, or why it was not saved.
    trackDownload(
      downloadTextFile(file, 0, (end) =>
        showNotice(end.type === 'finished' ? (kind === 'csv' ? 'Analytics CSV downloaded.' : 'Analytics JSON downloaded.') : notSavedText(end)),
      ),
    );
  };

  const { summary } = analytics;
  const bars = trendBars(analytics.trend);
  const funnel: [string, number][] = [
    ['Recipients', summary.total],
    ['Accepted', summary.accepted],
    ['Delivered', summary.delivered],
    ['Replied', summary.replied],
  ];
  const bestProvider = analytics.providers[0];
  const bestSender = analytics.senders[0];

  return (
    <div className="campaign-analytics-tab">
      <Heading title="Campaign analytics" description="Performance derived from stored delivery records">
        <div className="campaign-analytics-downloads">
          <AppButton variant="secondary" size="small" leftIcon={<Download size={15} aria-hidden="true" />} onClick={() => download('csv')}>
            CSV
          </AppButton>
          <AppButton variant="secondary" size="small" leftIcon={<Download size={15} aria-hidden="true" />} onClick={() => download('json')}>
            JSON
          </AppButton>
        </div>
      </Heading>

      <Figures analytics={analytics} unconfirmed={unconfirmedOf(report.records)} />

      <div className="campaign-analytics-grid">
        <section className="campaign-analytics-card">
          <Heading title="Delivery trend" description="Recipient outcomes by recorded time" />
          {bars.length === 0 ? (
            <p className="campaign-analytics-none">No timestamped delivery events are available.</p>
          ) : (
            <ol className="campaign-analytics-trend">
              {bars.map((bar, index) => (
                <li key={`${bar.label}-${index}`} title={`${bar.group.accepted} accepted, ${bar.group.failed} failed`}>
                  <span className="campaign-analytics-trend-bars">
                    <span className="is-accepted" style={{ height: `${bar.acceptedHeight}%` }} />
                    {bar.failedHeight !== null ? <span className="is-failed" style={{ height: `${bar.failedHeight}%` }} /> : null}
                  </span>
                  <small>{bar.label}</small>
                </li>
              ))}
            </ol>
          )}
        </section>

        <section className="campaign-analytics-card">
          <Heading title="Delivery funnel" description="Current observable campaign stages" />
          <ul className="campaign-analytics-rows">
            {funnel.map(([label, value]) => (
              <li key={label}>
                <span>{label}</span>
                <RateBar rate={rateOf(value, summary.total)} />
                <b>{formatCount(value)}</b>
              </li>
            ))}
          </ul>
          <p className="campaign-analytics-note">Opens and clicks will appear here when campaign tracking is added.</p>
        </section>

        <RankingCard
          title="Provider performance"
          description="Acceptance across messages that reached the provider"
          rows={analytics.providers.map((group) => ({
            key: group.key,
            label: group.label,
            detail: `${group.transport.toUpperCase()} · ${group.accepted}/${group.total} accepted`,
            rate: group.successRate,
          }))}
        />

        <RankingCard
          title="Sender performance"
          description="Acceptance across provider attempts by sender account"
          rows={analytics.senders.map((group) => ({
            key: group.key,
            label: group.name,
            detail: `${group.email} · ${group.accepted}/${group.total} accepted`,
            rate: group.successRate,
          }))}
        />

        <section className="campaign-analytics-card">
          <Heading title="Operational highlights" description="Fast campaign-level diagnostics" />
          <dl className="campaign-analytics-highlights">
            <div>
              <dt>Best provider</dt>
              <dd>{bestProvider ? `${bestProvider.label} · ${bestProvider.successRate}%` : '—'}</dd>
            </div>
            <div>
              <dt>Best sender</dt>
              <dd>{bestSender ? `${bestSender.name} · ${bestSender.successRate}%` : '—'}</dd>
            </div>
            <div>
              <dt>Recipients processed</dt>
              <dd>
                {formatCount(report.summary.processed)}/{formatCount(report.summary.total)}
              </dd>
            </div>
            <div>
              <dt>Remaining</dt>
              <dd>{formatCount(report.summary.remaining)}</dd>
            </div>
          </dl>
          <h4>Failure reasons</h4>
          {analytics.failureReasons.length === 0 ? (
            <p className="campaign-analytics-none">No failure reasons are present in this report.</p>
          ) : (
            <ul className="campaign-analytics-reasons">
              {analytics.failureReasons.map((reason) => (
                <li key={reason.label}>
                  <span>{failureReasonLabel(reason.label)}</span>
                  <b>{formatCount(reason.count)}</b>
                </li>
              ))}
            </ul>
          )}
        </section>

        <section className="campaign-analytics-card campaign-analytics-insights">
          <Heading title="Velmora insights" description="Rule-based campaign recommendations" />
          <ol>
            {analytics.insights.map((insight) => (
              <li key={insight}>{insight}</li>
            ))}
          </ol>
          <p className="campaign-analytics-note">
            These insights use the current local delivery report. AI-driven optimization can replace this rule layer later without changing the screen.
          </p>
        </section>
      </div>

      {notice ? (
        <div className="campaign-analytics-toast" role="status" aria-live="polite">
          {notice}
        </div>
      ) : null}
    </div>
  );
}

interface RankingRow {
  key: string;
  label: string;
  detail: string;
  rate: number;
}

// One ranking (providers or senders): each group with its acceptance rate.
function RankingCard({ title, description, rows }: { title: string; description: string; rows: RankingRow[] }) {
  return (
    <section className="campaign-analytics-card">
      <Heading title={title} description={description} />
      <ul className="campaign-analytics-rows">
        {rows.map((row) => (
          <li key={row.key}>
            <span>
              <strong>{row.label}</strong>
              <small>{row.detail}</small>
            </span>
            <RateBar rate={row.rate} />
            <b>{row.rate}%</b>
          </li>
        ))}
      </ul>
    </section>
  );
}
