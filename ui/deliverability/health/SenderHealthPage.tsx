import { useEffect, useMemo, useState } from 'react';
import { Activity, CheckCircle2, ChevronDown, ChevronUp, CircleAlert, Info, RefreshCw, ShieldAlert, XCircle } from 'lucide-react';
import { AppButton, EmptyState, SearchField } from '../../kit';
import { useCampaignStore } from '../../campaignDomain';
import { reportsForViews, useDeliveryReportsStore } from '../../delivery';
import { refreshSmtpCredentials, useSenderAccountsStore, useSmtpCredentialStore } from '../../senders';
import { useWarmupStore } from '../warmup/warmupStore';
import { buildSenderHealthReport, type DiagnosticStatus, type SenderDiagnostic } from './senderHealth';
import { HEALTH_FILTERS, LEVEL_LABELS, healthSummary, stageLabel, visibleHealthEntries, type HealthEntry, type HealthFilter } from './healthView';
import './senderHealth.css';

// Scores every sender and explains the score. The page only reads; it changes no store.
export function SenderHealthPage() {
  const senders = useSenderAccountsStore((state) => state.accounts);
  const campaigns = useCampaignStore((state) => state.campaigns);
  const reports = useDeliveryReportsStore(reportsForViews);
  // The diagnostics come from the records: every report is read for the page (without the
  // messages) while it is open.
  useEffect(() => useDeliveryReportsStore.getState().holdAllViews(), []);
  const profiles = useWarmupStore((state) => state.profiles);
  const [refreshed, setRefreshed] = useState(0);
  const [filter, setFilter] = useState<HealthFilter>('all');
  const [search, setSearch] = useState('');
  const [openId, setOpenId] = useState<string | null>(null);

  // Whether each SMTP sender's password is still in the secure store: asked when the page opens
  // and on "Refresh diagnostics".
  const credentials = useSmtpCredentialStore((state) => state.stored);
  useEffect(() => void refreshSmtpCredentials(useSenderAccountsStore.getState().accounts), [refreshed]);

  const entries = useMemo<HealthEntry[]>(() => {
    void refreshed; // "Refresh diagnostics" computes the reports again, at a new time.
    const now = new Date();
    return senders.map((sender) => ({ sender, report: buildSenderHealthReport(sender, campaigns, reports, profiles[sender.id], now, credentials) }));
  }, [senders, campaigns, reports, profiles, refreshed, credentials]);
  const summary = healthSummary(entries);
  const visible = visibleHealthEntries(entries, filter, search);

  return (
    <div className="sender-health-page">
      <header className="sender-health-header">
        <div>
          <span className="eyebrow">
            <Activity size={15} aria-hidden="true" /> Sender diagnostics
          </span>
          <h2>Sender Health Center</h2>
          <p>Review provider readiness, delivery reliability, warm-up status, mailbox monitoring and campaign impact for every sender account.</p>
        </div>
        <AppButton variant="secondary" leftIcon={<RefreshCw size={16} aria-hidden="true" />} onClick={() => setRefreshed((count) => count + 1)}>
          Refresh diagnostics
        </AppButton>
      </header>

      <section className="sender-health-summary" aria-label="Sender health summary">
        <SummaryCard label="Healthy senders" value={String(summary.healthy)} note="Ready for normal use" />
        <SummaryCard label="Warnings" value={String(summary.warnings)} note="Review before scaling" />
        <SummaryCard label="Needs attention" value={String(summary.needsAttention)} note="Connection or reliability issue" />
        <SummaryCard label="Average health" value={`${summary.averageScore}/100`} note="Across all sender accounts" />
      </section>

      <section className="sender-health-toolbar" aria-label="Sender health filters">
        <div className="sender-health-filters" role="group" aria-label="Filter by health level">
          {HEALTH_FILTERS.map((option) => (
            <button
              key={option.value}
              type="button"
              className={filter === option.value ? 'sender-health-filter active' : 'sender-health-filter'}
              aria-pressed={filter === option.value}
              onClick={() => setFilter(option.value)}
            >
              {option.label}
            </button>
          ))}
        </div>
        <SearchField
          value={search}
          placeholder="Search sender accounts"
          aria-label="Search sender accounts"
          onChange={(event) => setSearch(event.target.value)}
          onClear={() => setSearch('')}
        />
      </section>

      {visible.length === 0 ? (
        <EmptyState icon={<ShieldAlert size={26} aria-hidden="true" />} title="No sender diagnostics to show" description="Add a sender account or change the current filter." />
      ) : (
        <div className="sender-health-cards">
          {visible.map((entry) => (
            <HealthCard
              key={entry.sender.id}
              entry={entry}
              open={openId === entry.sender.id}
              onToggle={() => setOpenId((current) => (current === entry.sender.id ? null : entry.sender.id))}
            />
          ))}
        </div>
      )}
    </div>
  );
}

function SummaryCard({ label, value, note }: { label: string; value: string; note: string }) {
  return (
    <article className="sender-health-summary-card">
      <span>{label}</span>
      <strong>{value}</strong>
      <small>{note}</small>
    </article>
  );
}

function HealthCard({ entry, open, onToggle }: { entry: HealthEntry; open: boolean; onToggle: () => void }) {
  const { sender, report } = entry;
  const { metrics } = report;
  return (
    <article className={`sender-health-card sender-health-card-${report.level}`} aria-label={`Health of ${sender.email}`}>
      <div className="sender-health-card-head">
        <div
          className="sender-health-score"
          role="img"
          aria-label={`Health score ${report.score} of 100`}
          style={{ background: `conic-gradient(var(--sender-health-ring) 0% ${report.score}%, var(--ivory-100) ${report.score}% 100%)` }}
        >
          <span>{`${report.score}/100`}</span>
        </div>
        <div className="sender-health-identity">
          <div className="sender-health-name">
            <strong>{sender.name}</strong>
            <span className={`sender-health-level sender-health-level-${report.level}`}>{LEVEL_LABELS[report.level]}</span>
          </div>
          <span className="sender-health-email">{sender.email}</span>
          <p className="sender-health-headline">{report.headline}</p>
        </div>
        <button type="button" className="sender-health-expand" aria-expanded={open} onClick={onToggle}>
          {open ? 'Collapse diagnostics' : 'Expand diagnostics'}
          {open ? <ChevronUp size={15} aria-hidden="true" /> : <ChevronDown size={15} aria-hidden="true" />}
        </button>
      </div>
      <dl className="sender-health-figures">
        <Figure label="Provider acceptance" value={`${metrics.acceptanceRate}%`} />
        <Figure label="Daily quota" value={`${sender.sentToday}/${sender.dailyLimit}`} />
        <Figure label="Warm-up" value={stageLabel(report.warmupStage)} />
        <Figure label="Campaigns" value={String(metrics.campaigns)} />
      </dl>
      <div className="sender-health-quota" role="progressbar" aria-label="Daily quota used" aria-valuemin={0} aria-valuemax={100} aria-valuenow={report.quotaUsedPercent}>
        <span style={{ width: `${report.quotaUsedPercent}%` }} />
      </div>
      <div className="sender-health-recommendation">
        <strong>Recommended action</strong>
        <p>{report.recommendation}</p>
      </div>
      {open ? (
        <div className="sender-health-details">
          <dl className="sender-health-figures sender-health-figures-six">
            <Figure label="Attempts" value={String(metrics.attempts)} />
            <Figure label="Accepted" value={String(metrics.accepted)} />
            <Figure label="Failed" value={String(metrics.failed)} />
            <Figure label="Bounced" value={String(metrics.bounced)} />
            <Figure label="Replied" value={String(metrics.replied)} />
            <Figure label="Warm-up reputation" value={`${report.warmupReputation}/100`} />
          </dl>
          <ul className="sender-diagnostics" aria-label="Diagnostics">
            {report.diagnostics.map((diagnostic) => (
              <Diagnostic key={diagnostic.id} diagnostic={diagnostic} />
            ))}
          </ul>
        </div>
      ) : null}
    </article>
  );
}

const STATUS_ICONS: Record<DiagnosticStatus, typeof CheckCircle2> = { pass: CheckCircle2, warning: CircleAlert, fail: XCircle, info: Info };

function Diagnostic({ diagnostic }: { diagnostic: SenderDiagnostic }) {
  const Icon = STATUS_ICONS[diagnostic.status];
  return (
    <li className={`sender-diagnostic sender-diagnostic-${diagnostic.status}`}>
      <Icon size={17} aria-label={diagnostic.status} className="sender-diagnostic-icon" />
      <div>
        <div className="sender-diagnostic-title">
          <strong>{diagnostic.label}</strong>
          <span>{diagnostic.value}</span>
        </div>
        <p>{diagnostic.message}</p>
      </div>
    </li>
  );
}

function Figure({ label, value }: { label: string; value: string }) {
  return (
    <div>
      <dt>{label}</dt>
      <dd>{value}</dd>
    </div>
  );
}
