// Tabs, counts and texts of the three check panels.

import type { InboxScoreReport } from './inbox';
import type { StudioLintCategory, StudioLintIssue } from './lint';
import type { SpamCategory, SpamFinding, SpamReport } from './spam';

const plural = (count: number, word: string) => `${count} ${word}${count === 1 ? '' : 's'}`;

export const LINT_TABS: readonly { id: 'all' | StudioLintCategory; label: string }[] = [
  { id: 'all', label: 'All' },
  { id: 'content', label: 'Content' },
  { id: 'accessibility', label: 'Accessibility' },
  { id: 'links', label: 'Links' },
  { id: 'compliance', label: 'Compliance' },
  { id: 'layout', label: 'Layout' },
];

export const SPAM_TABS: readonly { id: 'all' | SpamCategory; label: string }[] = [
  { id: 'all', label: 'All' },
  { id: 'subject', label: 'Subject' },
  { id: 'content', label: 'Content' },
  { id: 'links', label: 'Links' },
  { id: 'images', label: 'Images' },
  { id: 'compliance', label: 'Compliance' },
  { id: 'html', label: 'HTML' },
];

export function lintIssuesOf(issues: readonly StudioLintIssue[], tab: 'all' | StudioLintCategory): StudioLintIssue[] {
  return tab === 'all' ? [...issues] : issues.filter((issue) => issue.category === tab);
}

export function spamFindingsOf(report: SpamReport, tab: 'all' | SpamCategory): SpamFinding[] {
  return tab === 'all' ? [...report.issues] : report.issues.filter((finding) => finding.category === tab);
}

export function lintScoreSummary(issues: readonly StudioLintIssue[]): string {
  const errors = issues.filter((issue) => issue.severity === 'error').length;
  const warnings = issues.filter((issue) => issue.severity === 'warning').length;
  // The warning count follows either way, so warnings stay visible once the errors are fixed.
  return `${errors === 0 ? 'No blocking errors' : plural(errors, 'error')} · ${plural(warnings, 'warning')}`;
}

export const INBOX_STATUS_TEXT: Record<InboxScoreReport['status'], string> = {
  ready: 'This email passes the current local quality checks.',
  attention: 'Review the recommended fixes before sending.',
  critical: 'Important content or compliance issues should be fixed before sending.',
};
