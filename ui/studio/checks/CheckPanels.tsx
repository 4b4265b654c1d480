import { X } from 'lucide-react';
import { useState, type ReactNode } from 'react';
import type { InboxScoreReport } from './inbox';
import type { StudioLintCategory, StudioLintIssue } from './lint';
import { INBOX_STATUS_TEXT, LINT_TABS, lintIssuesOf, lintScoreSummary, SPAM_TABS, spamFindingsOf } from './panelModel';
import { studioLintScore } from './lint';
import type { SpamCategory, SpamReport } from './spam';
import './checkPanels.css';

interface PanelFrameProps {
  className: string;
  label: string;
  closeLabel: string;
  title: string;
  subtitle: string;
  onClose: () => void;
  children: ReactNode;
}

function PanelFrame({ className, label, closeLabel, title, subtitle, onClose, children }: PanelFrameProps) {
  return (
    <aside className={`studio-check-panel ${className}`} aria-label={label}>
      <header className="studio-check-panel__header">
        <div>
          <h2>{title}</h2>
          <p>{subtitle}</p>
        </div>
        <button type="button" className="studio-icon-button" aria-label={closeLabel} title={closeLabel} onClick={onClose}>
          <X size={16} aria-hidden />
        </button>
      </header>
      <div className="studio-check-panel__body">{children}</div>
    </aside>
  );
}

function Tabs<T extends string>({ label, tabs, active, count, onChange }: { label: string; tabs: readonly { id: T; label: string }[]; active: T; count: (id: T) => number; onChange: (id: T) => void }) {
  return (
    <div className="studio-check-tabs" role="tablist" aria-label={label}>
      {tabs.map((tab) => (
        <button key={tab.id} type="button" role="tab" aria-selected={tab.id === active} className={tab.id === active ? 'is-active' : ''} onClick={() => onChange(tab.id)}>
          {tab.label} <span>{count(tab.id)}</span>
        </button>
      ))}
    </div>
  );
}

export interface PreSendCheckPanelProps {
  issues: StudioLintIssue[];
  onClose: () => void;
  // Selects the block an issue is about (the panel then closes).
  onSelectBlock: (blockId: string) => void;
}

export function PreSendCheckPanel({ issues, onClose, onSelectBlock }: PreSendCheckPanelProps) {
  const [tab, setTab] = useState<'all' | StudioLintCategory>('all');
  const shown = lintIssuesOf(issues, tab);
  const ready = !issues.some((issue) => issue.severity === 'error');
  return (
    <PanelFrame
      className="studio-validation-panel"
      label="Pre-send check"
      closeLabel="Close pre-send check"
      title="Pre-send Check"
      subtitle="Content, accessibility, links, layout, and compliance"
      onClose={onClose}
    >
      <div className={`studio-validation-score${ready ? ' is-ready' : ''}`}>
        <strong>{`${studioLintScore(issues)}/100`}</strong>
        <span>{lintScoreSummary(issues)}</span>
      </div>
      <Tabs label="Check categories" tabs={LINT_TABS} active={tab} count={(id) => lintIssuesOf(issues, id).length} onChange={setTab} />
      {shown.length === 0 ? (
        <div className="studio-check-empty">
          <strong>No issues in this category</strong>
          <p>Nothing needs attention here.</p>
        </div>
      ) : (
        <ul className="studio-check-list">
          {shown.map((issue) => (
            <li key={issue.id} className={`studio-validation-item is-${issue.severity}`}>
              <small>
                {issue.category} · {issue.severity}
              </small>
              <strong>{issue.title}</strong>
              <p>{issue.message}</p>
              {issue.actionLabel && issue.blockId ? (
                <button
                  type="button"
                  className="studio-secondary-button"
                  onClick={() => {
                    onSelectBlock(issue.blockId!);
                    onClose();
                  }}
                >
                  {issue.actionLabel}
                </button>
              ) : null}
            </li>
          ))}
        </ul>
      )}
    </PanelFrame>
  );
}

function Metrics({ items }: { items: [string, number][] }) {
  return (
    <dl className="studio-check-metrics">
      {items.map(([label, value]) => (
        <div key={label}>
          <dt>{label}</dt>
          <dd>{value}</dd>
        </div>
      ))}
    </dl>
  );
}

export function SpamCheckerPanel({ report, onClose }: { report: SpamReport; onClose: () => void }) {
  const [tab, setTab] = useState<'all' | SpamCategory>('all');
  const shown = spamFindingsOf(report, tab);
  return (
    <PanelFrame className="studio-spam-panel" label="Spam checker" closeLabel="Close spam checker" title="Spam Checker" subtitle="Local content and structure risk analysis" onClose={onClose}>
      <div className={`studio-spam-score is-${report.risk}`}>
        <strong>{`${report.score}/100`}</strong>
        <span>{`${report.risk.toUpperCase()} spam risk`}</span>
        <p>This is a local pre-flight estimate, not a guarantee of inbox placement.</p>
      </div>
      <Metrics items={[['Words', report.metrics.words], ['Links', report.metrics.links], ['Images', report.metrics.images], ['Findings', report.issues.length]]} />
      <Tabs label="Spam checker categories" tabs={SPAM_TABS} active={tab} count={(id) => spamFindingsOf(report, id).length} onChange={setTab} />
      {shown.length === 0 ? (
        <div className="studio-check-empty">
          <strong>No findings in this category</strong>
          <p>Your email passed the current local checks.</p>
        </div>
      ) : (
        <ul className="studio-check-list">
          {shown.map((finding) => (
            <li key={finding.id} className={`studio-spam-item is-${finding.severity}`}>
              <small>
                {finding.category} · {`${finding.severity} risk`} · {`-${finding.deduction}`}
              </small>
              <strong>{finding.title}</strong>
              <p>{finding.message}</p>
              <p>
                <b>Fix:</b> {finding.recommendation}
              </p>
            </li>
          ))}
        </ul>
      )}
    </PanelFrame>
  );
}

export function InboxScorePanel({ report, onClose }: { report: InboxScoreReport; onClose: () => void }) {
  const recommendations = report.recommendations.slice(0, 12);
  return (
    <PanelFrame className="studio-inbox-score-panel" label="Inbox score" closeLabel="Close inbox score" title="Inbox Score" subtitle="Local pre-flight quality assessment" onClose={onClose}>
      <div className={`studio-inbox-score-hero is-${report.status}`}>
        <strong>{`${report.score}/100`}</strong>
        <span>{`${report.riskLabel} send readiness`}</span>
        <p>{INBOX_STATUS_TEXT[report.status]}</p>
      </div>
      <Metrics items={[['Words', report.metrics.words], ['Links', report.metrics.links], ['Images', report.metrics.images], ['Fixes', report.recommendations.length]]} />
      <ul className="studio-check-list">
        {report.categories.map((category) => (
          <li key={category.id} className={`studio-inbox-category is-${category.status}`}>
            <strong>{category.label}</strong>
            <p>{category.summary}</p>
            <span>{`${category.score}/${category.maxScore}`}</span>
            <div className="studio-inbox-category__bar" role="img" aria-label={`${category.label} ${category.percentage}%`}>
              <span style={{ width: `${category.percentage}%` }} />
            </div>
          </li>
        ))}
      </ul>
      <h3>
        Recommended fixes <span>{report.recommendations.length}</span>
      </h3>
      {recommendations.length === 0 ? (
        <div className="studio-check-empty">
          <strong>Ready to send</strong>
          <p>No critical local quality issues were detected.</p>
        </div>
      ) : (
        <ul className="studio-check-list">
          {recommendations.map((entry) => (
            <li key={entry.id} className={`studio-inbox-recommendation is-${entry.severity}`}>
              <small>
                {entry.category} · {entry.severity}
              </small>
              <strong>{entry.title}</strong>
              <p>{entry.message}</p>
              <p>
                <b>Fix:</b> {entry.recommendation}
              </p>
            </li>
          ))}
        </ul>
      )}
      <p className="studio-check-footnote">
        Inbox Score is a local quality estimate. It does not guarantee placement by Gmail, Outlook, Yahoo, or another mailbox provider.
      </p>
    </PanelFrame>
  );
}
