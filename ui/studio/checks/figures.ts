// The figures the toolbar shows for the three checks, computed once per document.

import type { StudioDocument } from '../model/types';
import { computeInboxScore, type InboxScoreReport } from './inbox';
import { lintStudioDocument, studioLintScore, type StudioLintIssue } from './lint';
import { analyzeStudioSpamRisk, type SpamReport } from './spam';

export interface StudioCheckFigures {
  issues: StudioLintIssue[];
  lintScore: number;
  // Errors and warnings; shown on "Check" when above 0.
  checkCount: number;
  spam: SpamReport;
  inbox: InboxScoreReport;
}

let memo: { document: StudioDocument; figures: StudioCheckFigures } | null = null;

// The checks run again only when the document record changes (the store replaces it on every edit).
export function studioCheckFigures(document: StudioDocument): StudioCheckFigures {
  if (memo && memo.document === document) return memo.figures;
  const issues = lintStudioDocument(document);
  const figures: StudioCheckFigures = {
    issues,
    lintScore: studioLintScore(issues),
    checkCount: issues.filter((entry) => entry.severity !== 'info').length,
    spam: analyzeStudioSpamRisk(document),
    inbox: computeInboxScore(document),
  };
  memo = { document, figures };
  return figures;
}

export function inboxScoreClass(score: number): 'is-good' | 'is-warning' | 'is-critical' {
  return score >= 80 ? 'is-good' : score >= 55 ? 'is-warning' : 'is-critical';
}
