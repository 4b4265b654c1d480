import { describe, expect, it } from 'vitest';
import { senderAccount } from '../../testing/senderFixtures';
import { newWarmupProfile } from './warmupPlan';
import { fieldNumber, scheduleDateLabel, titleCase, warmupCards, warmupSummary } from './warmupView';

const NOW = new Date('2025-06-10T12:00:00.000Z');

describe('warm-up page figures', () => {
  it.each([
    ['at-risk', 'At Risk'],
    ['cold', 'Cold'],
    ['critical', 'Critical'],
  ])('titleCase(%s) = %s', (value, expected) => expect(titleCase(value)).toBe(expected));

  it.each([
    ['2025-06-10', '10 Jun'],
    ['2025-01-02', '02 Jan'],
    ['not a date', 'not a date'],
  ])('scheduleDateLabel(%s) = %s', (value, expected) => expect(scheduleDateLabel(value)).toBe(expected));

  it.each([
    ['12', 12],
    ['', 0],
    ['  ', 0],
    ['abc', 0],
  ])('fieldNumber(%j) = %s', (text, expected) => expect(fieldNumber(text)).toBe(expected));

  it('cards follow the sender order and skip senders without a profile; the summary adds them up', () => {
    const ann = senderAccount({ id: 'a', email: 'ann@example.com', createdAt: NOW.toISOString(), dailyLimit: 50, warmupEnabled: true });
    const ben = senderAccount({ id: 'b', email: 'ben@example.com', createdAt: NOW.toISOString(), status: 'disconnected' });
    const cy = senderAccount({ id: 'c', email: 'cy@example.com' });
    const profiles = { b: { ...newWarmupProfile(ben, NOW), completedToday: 2 }, a: newWarmupProfile(ann, NOW) };
    const cards = warmupCards([ann, ben, cy], profiles, NOW);
    expect(cards.map((card) => card.sender.id)).toEqual(['a', 'b']);
    expect(warmupSummary(cards)).toEqual({ activeProfiles: 1, plannedToday: 4, completedToday: 2, averageReputation: 31, highRiskSenders: 1 });
    expect(warmupSummary([])).toEqual({ activeProfiles: 0, plannedToday: 0, completedToday: 0, averageReputation: 0, highRiskSenders: 0 });
  });
});
