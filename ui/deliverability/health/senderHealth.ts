// Sender health: a 0-100 score per sender with eight diagnostics, from its readiness, its
// delivery counters, the delivery records campaigns have stored for it and its warm-up plan.
// Advisory only: sending is gated by readiness alone.

import type { Campaign } from '../../campaignDomain';
import { countOutcomes, ratePercent, type DeliveryRecord, type DeliveryReport } from '../../delivery';
import { checkReadiness } from '../../senders/sendingService';
import { smtpCredentialMissing, withCredential } from '../../senders/credentialState';
import { connectionMethodOf } from '../../senders/records';
import type { SenderAccount } from '../../senders/types';
import { computeWarmupPlan, defaultMaximumDailyTarget, nearest, utcDateKey } from '../warmup/warmupPlan';
import type { WarmupPlan, WarmupProfile, WarmupStage } from '../warmup/warmupTypes';

export type SenderHealthLevel = 'healthy' | 'warning' | 'needs-attention' | 'disconnected';
export type DiagnosticCategory = 'connection' | 'reliability' | 'reputation' | 'mailbox' | 'campaigns';
export type DiagnosticStatus = 'pass' | 'warning' | 'fail' | 'info';

export interface SenderHealthMetrics {
  attempts: number;
  accepted: number;
  failed: number;
  bounced: number;
  replied: number;
  campaigns: number;
  acceptanceRate: number;
  failureRate: number;
  bounceRate: number;
  replyRate: number;
}

export interface SenderDiagnostic {
  id: string;
  category: DiagnosticCategory;
  label: string;
  status: DiagnosticStatus;
  value: string;
  message: string;
}

export interface SenderHealthReport {
  accountId: string;
  score: number;
  level: SenderHealthLevel;
  headline: string;
  recommendation: string;
  readinessMessage: string;
  readyToSend: boolean;
  warmupStage: WarmupStage;
  warmupTarget: number;
  warmupReputation: number;
  quotaUsedPercent: number;
  metrics: SenderHealthMetrics;
  diagnostics: SenderDiagnostic[];
  updatedAt: string;
}

// a / b in percent as every view shows rates (one decimal for small shares), within 0..100; 0
// when b is not positive.
export function pct(a: number, b: number): number {
  return ratePercent(a, b);
}

export function linkedCampaigns(sender: SenderAccount, campaigns: readonly Campaign[]): Campaign[] {
  return campaigns.filter((campaign) => campaign.senderAccountId === sender.id || (campaign.senderPoolAccountIds ?? []).includes(sender.id));
}

export function senderHealthMetrics(sender: SenderAccount, campaigns: readonly Campaign[], reports: Readonly<Record<string, DeliveryReport>>): SenderHealthMetrics {
  const linked = linkedCampaigns(sender, campaigns);
  const own: DeliveryRecord[] = [];
  for (const campaign of linked) {
    const records: readonly DeliveryRecord[] = reports[campaign.id]?.records ?? [];
    for (const record of records) if (record.senderAccountId === sender.id) own.push(record);
  }
  // The records' outcomes as every campaign view counts them: a recipient still queued is no
  // attempt, and a bounce was accepted first. The sender's own counters (which also count retries
  // and test sends) win where they are higher; attempts are always accepted plus failed, so the
  // rates agree with each other and with the score. For the sender, a hand-over it never got an
  // answer to is a failed attempt, as its own counter has it, even though the message may have
  // been delivered.
  const outcomes = countOutcomes(own);
  const accepted = Math.max(sender.acceptedDeliveries ?? 0, outcomes.accepted);
  const failed = Math.max(sender.failedDeliveryAttempts ?? 0, outcomes.failed + outcomes.unconfirmed);
  const attempts = accepted + failed;
  const { bounced, replied } = outcomes;
  return {
    attempts,
    accepted,
    failed,
    bounced,
    replied,
    campaigns: linked.length,
    acceptanceRate: attempts === 0 ? 100 : pct(accepted, attempts),
    failureRate: attempts === 0 ? 0 : pct(failed, attempts),
    bounceRate: accepted === 0 ? 0 : pct(bounced, accepted),
    replyRate: accepted === 0 ? 0 : pct(replied, accepted),
  };
}

// The profile sender health plans with when the warm-up page has not made one for the sender.
export function standInWarmupProfile(sender: SenderAccount, now: Date): WarmupProfile {
  const at = now.toISOString();
  return {
    accountId: sender.id,
    enabled: sender.warmupEnabled === true,
    startedAt: sender.createdAt,
    startVolume: 5,
    dailyIncrease: 3,
    maximumDailyTarget: defaultMaximumDailyTarget(sender),
    completedToday: sender.sentToday,
    lastActivityDate: utcDateKey(now),
    createdAt: at,
    updatedAt: at,
  };
}

const HEADLINES: Record<SenderHealthLevel, string> = {
  healthy: 'Sender is ready for normal campaign use.',
  warning: 'Sender can operate, but review the warnings before increasing volume.',
  disconnected: 'Sender is disconnected and cannot send.',
  'needs-attention': 'Sender needs attention before reliable campaign sending.',
};

export function stageLabel(stage: WarmupStage): string {
  return stage.replace('-', ' ');
}

function mailboxSyncTime(time: string | undefined): string {
  if (!time) return 'Never';
  const parsed = new Date(time);
  if (Number.isNaN(parsed.getTime())) return 'Unknown';
  return parsed.toLocaleString('en-IN', { dateStyle: 'medium', timeStyle: 'short' });
}

function diagnosticsOf(
  sender: SenderAccount,
  ready: boolean,
  readinessMessage: string,
  quotaUsed: number,
  metrics: SenderHealthMetrics,
  plan: WarmupPlan,
  credentialMissing: boolean,
): SenderDiagnostic[] {
  const oauth = connectionMethodOf(sender) === 'oauth';
  const streak = sender.consecutiveFailures ?? 0;
  const syncOn = sender.imapEnabled;
  return [
    {
      id: 'connection',
      category: 'connection',
      label: 'Provider connection',
      status: ready ? 'pass' : sender.status === 'disconnected' ? 'fail' : 'warning',
      value: ready ? 'Ready' : 'Action required',
      message: readinessMessage,
    },
    oauth
      ? {
          id: 'authentication',
          category: 'connection',
          label: 'OAuth authorization',
          status: sender.oauthConnected ? 'pass' : 'fail',
          value: sender.oauthConnected ? 'Connected' : 'Disconnected',
          message: 'OAuth tokens remain in the secure backend and are checked before sending.',
        }
      : {
          id: 'authentication',
          category: 'connection',
          label: 'SMTP verification',
          status: sender.smtpVerified && !credentialMissing ? 'pass' : 'fail',
          value: credentialMissing ? 'Credential missing' : sender.smtpVerified ? 'Verified' : 'Not verified',
          message: 'SMTP must be verified and have a credential saved in the operating-system keychain.',
        },
    {
      id: 'quota',
      category: 'reliability',
      label: 'Daily quota',
      status: quotaUsed >= 100 ? 'fail' : quotaUsed >= 80 ? 'warning' : 'pass',
      value: `${sender.sentToday.toLocaleString()} / ${sender.dailyLimit.toLocaleString()}`,
      message:
        quotaUsed >= 100
          ? 'The configured daily sending limit has been reached.'
          : quotaUsed >= 80
            ? 'This sender is approaching its configured daily limit.'
            : 'Daily usage is within the configured sender limit.',
    },
    {
      id: 'acceptance',
      category: 'reliability',
      label: 'Provider acceptance',
      status: metrics.attempts === 0 ? 'info' : metrics.acceptanceRate >= 95 ? 'pass' : metrics.acceptanceRate >= 85 ? 'warning' : 'fail',
      value: `${metrics.acceptanceRate}%`,
      message: metrics.attempts === 0 ? 'No completed delivery attempts are available yet.' : `${metrics.accepted} of ${metrics.attempts} attempts were accepted.`,
    },
    {
      id: 'failures',
      category: 'reliability',
      label: 'Failure streak',
      status: streak >= 3 ? 'fail' : streak > 0 ? 'warning' : 'pass',
      value: String(streak),
      message: sender.lastFailureReason || (streak === 0 ? 'No active delivery-failure streak.' : 'Review the latest provider error before increasing volume.'),
    },
    {
      id: 'warmup',
      category: 'reputation',
      label: 'Warm-up status',
      status: plan.stage === 'at-risk' ? 'fail' : plan.stage === 'cold' || plan.stage === 'paused' ? 'warning' : 'pass',
      value: `${stageLabel(plan.stage)} · ${plan.dailyTarget}/day`,
      message: 'Warm-up guidance is based on sender history, account health and configured limits.',
    },
    {
      id: 'mailbox-sync',
      category: 'mailbox',
      label: 'Mailbox sync',
      status: !syncOn ? 'info' : sender.lastMailboxSyncError ? 'warning' : sender.lastMailboxSyncAt ? 'pass' : 'info',
      value: syncOn ? mailboxSyncTime(sender.lastMailboxSyncAt) : 'Not enabled',
      message:
        sender.lastMailboxSyncError ||
        (syncOn ? 'Mailbox sync supports bounce and reply reconciliation.' : 'This sender does not currently use IMAP mailbox monitoring.'),
    },
    {
      id: 'campaigns',
      category: 'campaigns',
      label: 'Campaign history',
      status: 'info',
      value: `${metrics.campaigns} campaigns`,
      message: `${metrics.bounced} bounced and ${metrics.replied} replied delivery records are linked to this sender.`,
    },
  ];
}

export function buildSenderHealthReport(
  sender: SenderAccount,
  campaigns: readonly Campaign[],
  reports: Readonly<Record<string, DeliveryReport>>,
  warmupProfile: WarmupProfile | undefined,
  now: Date = new Date(),
  // Whether each SMTP sender's password is in the secure store, by account key, as last seen.
  storedCredentials: Readonly<Record<string, boolean>> = {},
): SenderHealthReport {
  const readiness = withCredential(checkReadiness(sender), storedCredentials);
  const metrics = senderHealthMetrics(sender, campaigns, reports);
  const plan = computeWarmupPlan(sender, warmupProfile ?? standInWarmupProfile(sender, now), now);
  const quotaUsed = pct(sender.sentToday, Math.max(1, sender.dailyLimit));
  const streak = sender.consecutiveFailures ?? 0;

  let score = 100;
  if (!readiness.ready) score -= sender.status === 'disconnected' ? 35 : 25;
  score -= Math.min(35, 0.8 * metrics.failureRate);
  score -= Math.min(25, 1.5 * metrics.bounceRate);
  score -= Math.min(24, 8 * streak);
  if (sender.lastPreflightSuccessful === false) score -= 12;
  if (quotaUsed >= 100) score -= 15;
  else if (quotaUsed >= 80) score -= 6;
  score -= plan.riskLevel === 'critical' ? 20 : plan.riskLevel === 'high' ? 12 : plan.riskLevel === 'medium' ? 6 : 0;
  if (metrics.attempts === 0) score = Math.min(score, 78);
  score = Math.min(100, Math.max(0, nearest(score)));

  let level: SenderHealthLevel;
  if (sender.status === 'disconnected') level = 'disconnected';
  else if (!readiness.ready || sender.status === 'error' || score < 45) level = 'needs-attention';
  else if (score < 75) level = 'warning';
  else level = 'healthy';

  let recommendation: string;
  if (!readiness.ready) recommendation = readiness.message;
  else if (streak >= 3) recommendation = 'Resolve the active delivery-failure streak and send a test message before resuming campaigns.';
  else if (metrics.bounceRate >= 5) recommendation = 'Review recipient quality and suppress invalid addresses before the next campaign.';
  else if (quotaUsed >= 80) recommendation = 'Use the remaining quota carefully or move additional volume to another healthy sender.';
  else recommendation = plan.recommendation;

  return {
    accountId: sender.id,
    score,
    level,
    headline: HEADLINES[level],
    recommendation,
    readinessMessage: readiness.message,
    readyToSend: readiness.ready,
    warmupStage: plan.stage,
    warmupTarget: plan.dailyTarget,
    warmupReputation: plan.reputationScore,
    quotaUsedPercent: quotaUsed,
    metrics,
    diagnostics: diagnosticsOf(sender, readiness.ready, readiness.message, quotaUsed, metrics, plan, smtpCredentialMissing(sender, storedCredentials)),
    updatedAt: now.toISOString(),
  };
}
