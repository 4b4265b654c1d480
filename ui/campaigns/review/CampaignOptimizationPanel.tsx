import { useEffect, useRef, useState } from 'react';
import { AlertTriangle, ClipboardCopy, FileJson, FileText, Info, ShieldCheck } from 'lucide-react';
import { categoryTitle } from './campaignReview';
import { downloadFile } from '../../platform/download';
import { copyText } from './reviewFiles';
import { reviewFileName, reviewJsonReport, reviewTextReport } from './reviewReport';
import { REVIEW_CATEGORIES, type CampaignReview, type ReviewDraft, type ReviewStatus } from './reviewTypes';
import './review.css';

export interface CampaignOptimizationPanelProps {
  campaign: ReviewDraft;
  analysis: CampaignReview;
}

export const VISIBLE_FINDINGS = 8;
const COPIED_MS = 1800;
const COPY_FAILED_MS = 2200;

const heroTexts: Record<ReviewStatus, string> = {
  ready: 'The campaign passes the current local optimization checks.',
  attention: 'Optional improvements are available. Review them or continue with your campaign.',
  critical: 'Recommendations detected. Review them for better campaign quality, or continue with your campaign.',
};

type CopyState = 'idle' | 'copied' | 'failed';
const copyLabels: Record<CopyState, string> = { idle: 'Copy report', copied: 'Copied', failed: 'Copy failed' };

export function barPercent(score: number, max: number): number {
  return max > 0 ? Math.round((score / max) * 100) : 0;
}

// The pre-send review of the campaign form's draft. Advisory: it never blocks the form.
export function CampaignOptimizationPanel({ campaign, analysis }: CampaignOptimizationPanelProps) {
  const [copyState, setCopyState] = useState<CopyState>('idle');
  const copyTimer = useRef<number | undefined>(undefined);
  useEffect(() => () => window.clearTimeout(copyTimer.current), []);

  const showCopyState = (state: CopyState, ms: number) => {
    window.clearTimeout(copyTimer.current);
    setCopyState(state);
    copyTimer.current = window.setTimeout(() => setCopyState('idle'), ms);
  };

  const copyReport = async () => {
    try {
      await copyText(reviewTextReport(campaign, analysis, new Date()));
      showCopyState('copied', COPIED_MS);
    } catch {
      showCopyState('failed', COPY_FAILED_MS);
    }
  };

  const download = (extension: 'txt' | 'json') => {
    const now = new Date();
    const name = reviewFileName(campaign.name, extension, now);
    if (extension === 'txt') downloadFile(reviewTextReport(campaign, analysis, now), name, 'text/plain;charset=utf-8');
    else downloadFile(reviewJsonReport(campaign, analysis, now), name, 'application/json;charset=utf-8');
  };

  const shown = analysis.findings.slice(0, VISIBLE_FINDINGS);

  return (
    <div className="campaign-optimization-panel">
      <div className={`campaign-optimization-hero is-${analysis.status}`}>
        <strong className="campaign-optimization-score">{analysis.score}/100</strong>
        <div>
          <span className="campaign-optimization-label">{analysis.label} campaign readiness</span>
          <p>{heroTexts[analysis.status]}</p>
        </div>
      </div>

      <div className="campaign-optimization-categories">
        {REVIEW_CATEGORIES.map((category) => {
          const score = analysis.categoryScores[category];
          const max = analysis.categoryMax[category];
          const percent = barPercent(score, max);
          return (
            <div className="campaign-optimization-category" key={category} data-category={category}>
              <span>{categoryTitle(category)}</span>
              <strong>
                {score}/{max}
              </strong>
              <div className="campaign-optimization-bar" role="presentation">
                <span style={{ width: `${percent}%` }} />
              </div>
            </div>
          );
        })}
      </div>

      <div className="campaign-optimization-report">
        <div>
          <strong>Campaign review report</strong>
          <p>Copy or download a timestamped pre-flight record.</p>
        </div>
        <div className="campaign-optimization-report-actions">
          <button type="button" className="secondary-button" onClick={() => void copyReport()}>
            <ClipboardCopy size={14} aria-hidden="true" />
            {copyLabels[copyState]}
          </button>
          <button type="button" className="secondary-button" onClick={() => download('txt')}>
            <FileText size={14} aria-hidden="true" />
            TXT
          </button>
          <button type="button" className="secondary-button" onClick={() => download('json')}>
            <FileJson size={14} aria-hidden="true" />
            JSON
          </button>
        </div>
      </div>

      <div className="campaign-optimization-findings">
        <div className="campaign-optimization-findings-heading">
          <strong>Optimization findings</strong>
          <span className="campaign-optimization-count">{analysis.findings.length}</span>
        </div>
        {shown.length === 0 ? (
          <div className="campaign-optimization-clear">
            <ShieldCheck size={18} aria-hidden="true" />
            <div>
              <strong>No local issues detected</strong>
              <p>This campaign is ready for final review.</p>
            </div>
          </div>
        ) : (
          <ul>
            {shown.map((entry) => (
              <li key={entry.id} className={`campaign-optimization-finding is-${entry.severity}`}>
                {entry.severity === 'high' ? <AlertTriangle size={16} aria-hidden="true" /> : <Info size={16} aria-hidden="true" />}
                <div>
                  <span className="campaign-optimization-finding-meta">
                    {entry.category} · {entry.severity}
                  </span>
                  <strong>{entry.title}</strong>
                  <p>{entry.message}</p>
                  <p className="campaign-optimization-fix">
                    <b>Fix:</b> {entry.fix}
                  </p>
                </div>
              </li>
            ))}
          </ul>
        )}
      </div>

      <p className="campaign-optimization-note">
        Campaign Optimization is advisory. Its score and findings do not prevent campaign sending. Review recommendations when useful; delivery, opens, clicks, and
        inbox placement are never guaranteed.
      </p>
    </div>
  );
}
