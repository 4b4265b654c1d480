import { describe, expect, it } from 'vitest';
import { senderAccount } from '../../testing/senderFixtures';
import type { SenderAccount } from '../../senders/types';
import { computeWarmupPlan, daysSince, nearest, newWarmupProfile } from './warmupPlan';
import type { WarmupPlan, WarmupProfile } from './warmupTypes';

const NOW = new Date('2025-06-10T12:00:00.000Z');
const DAY = 86_400_000;
const daysAgo = (days: number) => new Date(NOW.getTime() - days * DAY).toISOString();

function sender(overrides: Partial<SenderAccount> = {}): SenderAccount {
  return senderAccount({ createdAt: NOW.toISOString(), dailyLimit: 50, warmupEnabled: true, ...overrides });
}

function profile(overrides: Partial<WarmupProfile> = {}, of: SenderAccount = sender()): WarmupProfile {
  return { ...newWarmupProfile(of, NOW), ...overrides };
}

type Case = [name: string, sender: Partial<SenderAccount>, profile: Partial<WarmupProfile>, expected: Partial<WarmupPlan> & { volumes?: number[]; riskCodes?: string[] }];

const cases: Case[] = [
  [
    'a connected sender created today, no attempts, warm-up on, limit 50',
    {},
    {},
    {
      healthScore: 72, reputationScore: 50, warmupDay: 1, accountAgeDays: 0, stage: 'cold', riskLevel: 'low', dailyTarget: 4, remainingToday: 4, progressPercent: 0,
      volumes: [4, 6, 8, 11, 13, 15, 17], riskCodes: [], nextMilestone: 'Complete day 2 without failures',
      recommendation: 'Keep volume low, consistent and spread through the day.', canIncreaseVolume: true,
    },
  ],
  [
    '200 attempts, 190 accepted, 30 days old, day 20, 10 sent of 50',
    { totalDeliveryAttempts: 200, acceptedDeliveries: 190, failedDeliveryAttempts: 10, lastPreflightSuccessful: true, createdAt: daysAgo(30), sentToday: 10 },
    { startedAt: daysAgo(19) },
    {
      healthScore: 93, reputationScore: 96, warmupDay: 20, accountAgeDays: 30, stage: 'healthy', riskLevel: 'low', dailyTarget: 40,
      nextMilestone: 'Maintain stable volume and reputation', recommendation: 'Sender is healthy. Maintain stable volume and continue monitoring failures and replies.',
    },
  ],
  [
    'a disconnected sender with warm-up on',
    { status: 'disconnected' },
    {},
    {
      healthScore: 20, riskLevel: 'critical', riskCodes: ['disconnected', 'health'], stage: 'at-risk', dailyTarget: 1, volumes: [1, 2, 3, 4, 4, 5, 6],
      recommendation: 'Reconnect this sender before continuing warm-up.', nextMilestone: 'Resolve sender risk before increasing volume', canIncreaseVolume: false,
    },
  ],
  [
    'warm-up off: no target, paused, the schedule still projects',
    {},
    { enabled: false },
    { dailyTarget: 0, progressPercent: 0, remainingToday: 0, stage: 'paused', volumes: [4, 6, 8, 11, 13, 15, 17], recommendation: 'Warm-up is paused. Enable it when this sender is ready.', nextMilestone: 'Enable warm-up to begin the schedule', canIncreaseVolume: false },
  ],
  [
    'a sender at its daily limit: cap of today 1 and the daily-limit risk',
    { sentToday: 50 },
    { startedAt: daysAgo(9) },
    { dailyTarget: 1, riskCodes: ['daily-limit'], riskLevel: 'medium', stage: 'warming' },
  ],
  [
    'four failures in a row: a high failure streak',
    { totalDeliveryAttempts: 100, acceptedDeliveries: 96, failedDeliveryAttempts: 4, consecutiveFailures: 4 },
    {},
    { healthScore: 67, riskCodes: ['failure-streak', 'health'], riskLevel: 'high', stage: 'at-risk', recommendation: 'Do not increase volume. Resolve the highlighted sender risks first.' },
  ],
  [
    'five failures in a row: critical',
    { totalDeliveryAttempts: 100, acceptedDeliveries: 95, failedDeliveryAttempts: 5, consecutiveFailures: 5 },
    {},
    { healthScore: 58, riskCodes: ['failure-streak', 'health'], riskLevel: 'critical' },
  ],
  [
    'completed above the target: progress 100, nothing remaining',
    {},
    { completedToday: 9 },
    { dailyTarget: 4, progressPercent: 100, remainingToday: 0, recommendation: 'Today’s planned target is complete. Resume with the next scheduled volume tomorrow.' },
  ],
  [
    'a failed preflight without attempts: its message as the risk',
    { lastPreflightSuccessful: false, lastPreflightMessage: 'Login refused.' },
    {},
    { healthScore: 55, riskCodes: ['preflight', 'health'], riskLevel: 'high' },
  ],
  [
    'day 15 below 85 reputation: established',
    { createdAt: daysAgo(14) },
    { startedAt: daysAgo(14) },
    { warmupDay: 15, stage: 'established', nextMilestone: 'Reach an 85+ reputation score', recommendation: 'Continue the planned ramp-up and monitor delivery acceptance.' },
  ],
  [
    'no daily limit: the ceiling caps today and the projection',
    { dailyLimit: 0, totalDeliveryAttempts: 10, acceptedDeliveries: 10 },
    { startedAt: daysAgo(40), maximumDailyTarget: 30 },
    { dailyTarget: 30, volumes: [30, 30, 30, 30, 30, 30, 30] },
  ],
];

describe('computeWarmupPlan', () => {
  it.each(cases)('%s', (_name, senderChanges, profileChanges, expected) => {
    const account = sender(senderChanges);
    const plan = computeWarmupPlan(account, profile(profileChanges, account), NOW);
    const { volumes, riskCodes, ...fields } = expected;
    expect(plan).toMatchObject(fields);
    if (volumes) expect(plan.schedule.map((day) => day.plannedVolume)).toEqual(volumes);
    if (riskCodes) expect(plan.risks.map((risk) => risk.code)).toEqual(riskCodes);
  });

  it('names the schedule\'s days and dates from today, with today\'s note first', () => {
    const plan = computeWarmupPlan(sender(), profile({ startedAt: daysAgo(2) }), NOW);
    expect(plan.schedule.map((day) => [day.day, day.date])).toEqual([
      [3, '2025-06-10'], [4, '2025-06-11'], [5, '2025-06-12'], [6, '2025-06-13'], [7, '2025-06-14'], [8, '2025-06-15'], [9, '2025-06-16'],
    ]);
    expect(plan.schedule[0].note).toBe('Today’s recommended cap');
    expect(plan.schedule.slice(1).every((day) => day.note === 'Projected cap if health remains stable' && day.stage === 'cold')).toBe(true);
    expect(plan.nextMilestone).toBe('Complete day 4 without failures');
  });

  it('risk texts: the streak count and the preflight fallback', () => {
    const plan = computeWarmupPlan(sender({ status: 'error', lastPreflightSuccessful: false, consecutiveFailures: 3 }), profile(), NOW);
    expect(plan.risks).toEqual([
      { level: 'critical', code: 'disconnected', title: 'Sender disconnected', message: 'Reconnect and verify this sender before warm-up continues.' },
      { level: 'high', code: 'preflight', title: 'Preflight failed', message: 'The latest sender preflight did not pass.' },
      { level: 'high', code: 'failure-streak', title: 'Repeated delivery failures', message: '3 consecutive delivery attempts have failed.' },
      { level: 'high', code: 'health', title: 'Low sender health', message: 'Hold volume steady until delivery health improves.' },
    ]);
  });
});

describe('helpers', () => {
  it.each([
    [2.5, 3],
    [-2.5, -2],
    [10.49, 10],
    [0, 0],
  ])('nearest(%s) = %s', (value, expected) => expect(nearest(value)).toBe(expected));

  it.each([
    [undefined, 0],
    ['not a time', 0],
    [daysAgo(-3), 0],
    [new Date(NOW.getTime() - DAY + 1).toISOString(), 0],
    [daysAgo(1), 1],
  ])('daysSince(%s) = %s', (time, expected) => expect(daysSince(time, NOW)).toBe(expected));

  it.each([
    [0, 50],
    [5, 10],
    [75, 75],
    [5000, 100],
  ])('a new profile for a limit of %s has the ceiling %s', (dailyLimit, ceiling) => {
    expect(newWarmupProfile(sender({ dailyLimit, warmupEnabled: undefined as unknown as boolean }), NOW)).toEqual({
      accountId: 'account-1-abc', enabled: false, startedAt: NOW.toISOString(), startVolume: 5, dailyIncrease: 3, maximumDailyTarget: ceiling,
      completedToday: 0, lastActivityDate: '2025-06-10', createdAt: NOW.toISOString(), updatedAt: NOW.toISOString(),
    });
  });
});
