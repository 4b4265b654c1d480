// What the Sender Health page shows: the summary of all reports, the level filter and the search.
import { nearest } from '../warmup/warmupPlan';
import type { SenderAccount } from '../../senders/types';
import { stageLabel, type SenderHealthLevel, type SenderHealthReport } from './senderHealth';

export type HealthFilter = 'all' | SenderHealthLevel;

export const HEALTH_FILTERS: ReadonlyArray<{ value: HealthFilter; label: string }> = [
  { value: 'all', label: 'All senders' },
  { value: 'healthy', label: 'Healthy' },
  { value: 'warning', label: 'Warnings' },
  { value: 'needs-attention', label: 'Needs attention' },
  { value: 'disconnected', label: 'Disconnected' },
];

export const LEVEL_LABELS: Record<SenderHealthLevel, string> = {
  healthy: 'Healthy',
  warning: 'Warning',
  'needs-attention': 'Needs attention',
  disconnected: 'Disconnected',
};

export interface HealthEntry {
  sender: SenderAccount;
  report: SenderHealthReport;
}

export interface HealthSummary {
  healthy: number;
  warnings: number;
  needsAttention: number;
  averageScore: number;
}

export function healthSummary(entries: readonly HealthEntry[]): HealthSummary {
  const count = (level: SenderHealthLevel) => entries.filter((entry) => entry.report.level === level).length;
  const total = entries.reduce((sum, entry) => sum + entry.report.score, 0);
  return {
    healthy: count('healthy'),
    warnings: count('warning'),
    needsAttention: count('needs-attention') + count('disconnected'),
    averageScore: entries.length === 0 ? 0 : nearest(total / entries.length),
  };
}

// The entries of the chosen level whose name, address, provider or level hold the search text.
export function visibleHealthEntries(entries: readonly HealthEntry[], filter: HealthFilter, search: string): HealthEntry[] {
  const wanted = search.trim().toLowerCase();
  return entries.filter((entry) => {
    if (filter !== 'all' && entry.report.level !== filter) return false;
    if (wanted === '') return true;
    const haystack = [entry.sender.name, entry.sender.email, entry.sender.provider, entry.report.level].join(' ').toLowerCase();
    return haystack.includes(wanted);
  });
}

export { stageLabel };
