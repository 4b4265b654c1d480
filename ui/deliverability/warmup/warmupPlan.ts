// The warm-up planner's computation: from a sender and its profile, the stage, health and
// reputation scores, risks, today's advised target and a seven-day projection. Advisory only:
// nothing limits sending by it.

import type { SenderAccount } from '../../senders/types';
import type { WarmupPlan, WarmupProfile, WarmupRisk, WarmupRiskLevel, WarmupScheduleDay, WarmupStage } from './warmupTypes';

const DAY_MS = 86_400_000;

// Rounded to the nearest integer, halves upward.
export function nearest(value: number): number {
  return Math.floor(value + 0.5);
}

export function clamp(value: number, low: number, high: number): number {
  return Math.min(high, Math.max(low, value));
}

// Whole days from `time` to `now`, at least 0; 0 when the time is absent or invalid.
export function daysSince(time: string | undefined, now: Date): number {
  if (!time) return 0;
  const then = Date.parse(time);
  if (Number.isNaN(then)) return 0;
  return Math.max(0, Math.floor((now.getTime() - then) / DAY_MS));
}

export function utcDateKey(time: Date): string {
  return time.toISOString().slice(0, 10);
}

// The ceiling a new profile (or sender health's stand-in profile) gets from the sender's limit.
export function defaultMaximumDailyTarget(sender: Pick<SenderAccount, 'dailyLimit'>): number {
  const limit = sender.dailyLimit > 0 ? sender.dailyLimit : 50;
  return Math.max(10, Math.min(limit, 100));
}

export function newWarmupProfile(sender: SenderAccount, now: Date): WarmupProfile {
  const at = now.toISOString();
  return {
    accountId: sender.id,
    enabled: sender.warmupEnabled === true,
    startedAt: at,
    startVolume: 5,
    dailyIncrease: 3,
    maximumDailyTarget: defaultMaximumDailyTarget(sender),
    completedToday: 0,
    lastActivityDate: utcDateKey(now),
    createdAt: at,
    updatedAt: at,
  };
}

const RISK_RANK: Record<WarmupRiskLevel, number> = { low: 0, medium: 1, high: 2, critical: 3 };

function healthScoreOf(sender: SenderAccount): number {
  if (sender.status !== 'connected') return 20;
  const attempts = sender.totalDeliveryAttempts ?? 0;
  const preflightFailed = sender.lastPreflightSuccessful === false;
  if (attempts === 0) return preflightFailed ? 55 : 72;
  const accepted = ((sender.acceptedDeliveries ?? 0) / attempts) * 100;
  const failed = ((sender.failedDeliveryAttempts ?? 0) / attempts) * 100;
  return clamp(nearest(accepted - 0.35 * failed - 7 * (sender.consecutiveFailures ?? 0) - (preflightFailed ? 12 : 0)), 0, 100);
}

function risksOf(sender: SenderAccount, health: number): WarmupRisk[] {
  const risks: WarmupRisk[] = [];
  if (sender.status !== 'connected') {
    risks.push({ level: 'critical', code: 'disconnected', title: 'Sender disconnected', message: 'Reconnect and verify this sender before warm-up continues.' });
  }
  if (sender.lastPreflightSuccessful === false) {
    risks.push({ level: 'high', code: 'preflight', title: 'Preflight failed', message: sender.lastPreflightMessage || 'The latest sender preflight did not pass.' });
  }
  const streak = sender.consecutiveFailures ?? 0;
  if (streak >= 3) {
    risks.push({ level: streak >= 5 ? 'critical' : 'high', code: 'failure-streak', title: 'Repeated delivery failures', message: `${streak} consecutive delivery attempts have failed.` });
  }
  if (health < 50) {
    risks.push({ level: 'high', code: 'health', title: 'Low sender health', message: 'Hold volume steady until delivery health improves.' });
  } else if (health < 70) {
    risks.push({ level: 'medium', code: 'health', title: 'Sender health needs monitoring', message: 'Use a slower ramp and review failures daily.' });
  }
  if (sender.sentToday >= sender.dailyLimit) {
    risks.push({ level: 'medium', code: 'daily-limit', title: 'Daily limit reached', message: 'No additional warm-up volume should be scheduled today.' });
  }
  return risks;
}

function recommendationOf(stage: WarmupStage, connected: boolean, riskLevel: WarmupRiskLevel, remainingToday: number): string {
  if (stage === 'paused') return 'Warm-up is paused. Enable it when this sender is ready.';
  if (!connected) return 'Reconnect this sender before continuing warm-up.';
  if (riskLevel === 'high' || riskLevel === 'critical') return 'Do not increase volume. Resolve the highlighted sender risks first.';
  if (remainingToday === 0) return 'Today’s planned target is complete. Resume with the next scheduled volume tomorrow.';
  if (stage === 'cold') return 'Keep volume low, consistent and spread through the day.';
  if (stage === 'warming') return 'Continue the controlled ramp. Avoid sudden jumps even when results look healthy.';
  if (stage === 'healthy') return 'Sender is healthy. Maintain stable volume and continue monitoring failures and replies.';
  return 'Continue the planned ramp-up and monitor delivery acceptance.';
}

function milestoneOf(stage: WarmupStage, warmupDay: number): string {
  switch (stage) {
    case 'paused':
      return 'Enable warm-up to begin the schedule';
    case 'at-risk':
      return 'Resolve sender risk before increasing volume';
    case 'cold':
      return `Complete day ${Math.min(4, warmupDay + 1)} without failures`;
    case 'warming':
      return 'Reach day 15 with stable acceptance';
    case 'established':
      return 'Reach an 85+ reputation score';
    case 'healthy':
      return 'Maintain stable volume and reputation';
  }
}

export function computeWarmupPlan(sender: SenderAccount, profile: WarmupProfile, now: Date = new Date()): WarmupPlan {
  const connected = sender.status === 'connected';
  const accountAgeDays = daysSince(sender.createdAt, now);
  const warmupDay = daysSince(profile.startedAt, now) + 1;
  const attempts = sender.totalDeliveryAttempts ?? 0;

  const healthScore = healthScoreOf(sender);
  const reputationScore = clamp(
    nearest(0.53 * healthScore + Math.min(18, 9 * Math.log10(attempts + 1)) + Math.min(17, 0.65 * accountAgeDays) + (connected ? 12 : 0)),
    0,
    100,
  );

  const risks = risksOf(sender, healthScore);
  const riskLevel = risks.reduce<WarmupRiskLevel>((highest, risk) => (RISK_RANK[risk.level] > RISK_RANK[highest] ? risk.level : highest), 'low');
  const atRisk = riskLevel === 'high' || riskLevel === 'critical';

  let stage: WarmupStage;
  if (!profile.enabled) stage = 'paused';
  else if (atRisk) stage = 'at-risk';
  else if (warmupDay <= 3) stage = 'cold';
  else if (warmupDay <= 14) stage = 'warming';
  else if (reputationScore >= 85) stage = 'healthy';
  else stage = 'established';

  const multiplier = riskLevel === 'critical' ? 0.25 : riskLevel === 'high' ? 0.5 : healthScore < 75 ? 0.75 : 1;
  const limit = sender.dailyLimit > 0 ? sender.dailyLimit : profile.maximumDailyTarget;
  const remaining = Math.max(0, limit - sender.sentToday);
  const capToday = Math.max(1, Math.min(profile.maximumDailyTarget, remaining));
  const ramp = (day: number) => profile.startVolume + Math.max(0, day - 1) * profile.dailyIncrease;

  const dailyTarget = profile.enabled ? clamp(nearest(ramp(warmupDay) * multiplier), 1, capToday) : 0;
  const completed = Math.max(0, profile.completedToday);
  const remainingToday = Math.max(0, dailyTarget - completed);
  const progressPercent = dailyTarget === 0 ? 0 : clamp(nearest((completed / dailyTarget) * 100), 0, 100);

  const projectionCap = Math.max(1, Math.min(profile.maximumDailyTarget, limit));
  const schedule: WarmupScheduleDay[] = [];
  for (let k = 0; k < 7; k += 1) {
    const day = warmupDay + k;
    schedule.push({
      day,
      date: utcDateKey(new Date(now.getTime() + k * DAY_MS)),
      plannedVolume: Math.max(1, Math.min(projectionCap, nearest(ramp(day) * multiplier))),
      stage,
      note: k === 0 ? 'Today’s recommended cap' : 'Projected cap if health remains stable',
    });
  }

  return {
    stage,
    reputationScore,
    healthScore,
    accountAgeDays,
    warmupDay,
    dailyTarget,
    remainingToday,
    progressPercent,
    riskLevel,
    risks,
    schedule,
    recommendation: recommendationOf(stage, connected, riskLevel, remainingToday),
    nextMilestone: milestoneOf(stage, warmupDay),
    canIncreaseVolume: profile.enabled && !atRisk && healthScore >= 70,
  };
}
