import { describe, expect, it } from 'vitest';
import { senderAccount } from '../../testing/senderFixtures';
import { healthSummary, visibleHealthEntries, type HealthEntry, type HealthFilter } from './healthView';
import type { SenderHealthLevel, SenderHealthReport } from './senderHealth';

function entry(id: string, name: string, level: SenderHealthLevel, score: number, provider: 'smtp' | 'gmail' = 'smtp'): HealthEntry {
  return { sender: senderAccount({ id, name, email: `${id}@example.com`, provider }), report: { accountId: id, level, score } as SenderHealthReport };
}

const entries = [entry('ann', 'Ann', 'healthy', 78), entry('ben', 'Ben', 'disconnected', 45, 'gmail'), entry('cy', 'Cy', 'warning', 62), entry('dee', 'Dee', 'needs-attention', 30)];

describe('sender health page figures', () => {
  it('summary: needs attention counts disconnected senders too; the average is rounded halves up', () => {
    expect(healthSummary(entries)).toEqual({ healthy: 1, warnings: 1, needsAttention: 2, averageScore: 54 });
    expect(healthSummary([entry('a', 'A', 'healthy', 1), entry('b', 'B', 'healthy', 2)]).averageScore).toBe(2);
    expect(healthSummary([])).toEqual({ healthy: 0, warnings: 0, needsAttention: 0, averageScore: 0 });
  });

  it.each<[HealthFilter, string, string[]]>([
    ['all', '', ['ann', 'ben', 'cy', 'dee']],
    ['needs-attention', '', ['dee']],
    ['disconnected', '', ['ben']],
    ['all', ' GMAIL ', ['ben']],
    ['all', 'warning', ['cy']],
    ['all', 'cy@example', ['cy']],
    ['healthy', 'ben', []],
  ])('filter %s with search %j', (filter, search, ids) => {
    expect(visibleHealthEntries(entries, filter, search).map((shown) => shown.sender.id)).toEqual(ids);
  });
});
