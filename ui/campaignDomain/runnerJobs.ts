// Pure rules of the runner store: settings and progress normalisation, and the job transitions.

import { isPlainObject } from '../platform/storage';
import {
  DEFAULT_RUNNER_SETTINGS,
  INTERRUPTED_JOB_MESSAGE,
  type PauseReason,
  type RunnerJob,
  type RunnerJobStatus,
  type RunnerProgress,
  type RunnerSettings,
} from './runnerTypes';

function wholeNumber(value: unknown): number | null {
  return typeof value === 'number' && Number.isFinite(value) ? Math.floor(value) : null;
}

function within(value: number, low: number, high: number): number {
  return Math.min(high, Math.max(low, value));
}

export function normalizeRunnerSettings(settings: Partial<RunnerSettings>): RunnerSettings {
  const concurrent = wholeNumber(settings.concurrentSends);
  return {
    concurrentSends: within(concurrent === null || concurrent === 0 ? 1 : concurrent, 1, 10),
    delaySeconds: within(wholeNumber(settings.delaySeconds) ?? 0, 0, 60),
    maxAttempts: within(wholeNumber(settings.maxAttempts) ?? 1, 1, 10),
    enableSenderPool: Boolean(settings.enableSenderPool),
    stopOnAuthenticationError: Boolean(settings.stopOnAuthenticationError),
    stopOnRateLimit: Boolean(settings.stopOnRateLimit),
  };
}

// Stored settings over the defaults: a setting the stored state lacks gets its default.
export function loadedRunnerSettings(stored: unknown): RunnerSettings {
  return normalizeRunnerSettings({ ...DEFAULT_RUNNER_SETTINGS, ...(isPlainObject(stored) ? (stored as Partial<RunnerSettings>) : {}) });
}

export function normalizeRunnerProgress(progress: RunnerProgress): RunnerProgress {
  const count = (value: unknown) => Math.max(0, wholeNumber(value) ?? 0);
  const total = count(progress.total);
  return {
    total,
    processed: within(count(progress.processed), 0, total),
    sent: count(progress.sent),
    failed: count(progress.failed),
    skipped: count(progress.skipped),
    remaining: count(progress.remaining),
    progress: within(count(progress.progress), 0, 100),
  };
}

export function startedJob(previous: RunnerJob | undefined, campaignId: string, totalRecipients: number, at: string): RunnerJob {
  const total = Math.max(0, wholeNumber(totalRecipients) ?? 0);
  const resumes = previous !== undefined && (previous.status === 'paused' || previous.status === 'interrupted');
  return {
    campaignId,
    status: resumes ? 'running' : 'starting',
    startedAt: previous?.startedAt ?? at,
    updatedAt: at,
    heartbeatAt: at,
    pausedAt: previous?.pausedAt ?? null,
    resumedAt: previous ? at : null,
    completedAt: null,
    failedAt: null,
    interruptedAt: null,
    pauseReason: null,
    message: null,
    totalRecipients: total,
    processedRecipients: previous?.processedRecipients ?? 0,
    sentRecipients: previous?.sentRecipients ?? 0,
    failedRecipients: previous?.failedRecipients ?? 0,
    skippedRecipients: previous?.skippedRecipients ?? 0,
    remainingRecipients: previous?.remainingRecipients ?? total,
    progress: previous?.progress ?? 0,
    runCount: (previous?.runCount ?? 0) + 1,
  };
}

export function progressedJob(job: RunnerJob, progress: RunnerProgress, at: string): RunnerJob {
  const normal = normalizeRunnerProgress(progress);
  return {
    ...job,
    status: 'running',
    updatedAt: at,
    heartbeatAt: at,
    totalRecipients: normal.total,
    processedRecipients: normal.processed,
    sentRecipients: normal.sent,
    failedRecipients: normal.failed,
    skippedRecipients: normal.skipped,
    remainingRecipients: normal.remaining,
    progress: normal.progress,
  };
}

export function pausedJob(job: RunnerJob, reason: PauseReason, message: string | null, at: string): RunnerJob {
  return { ...job, status: 'paused', updatedAt: at, heartbeatAt: at, pausedAt: at, pauseReason: reason, message };
}

export function completedJob(job: RunnerJob, message: string | null, at: string): RunnerJob {
  return { ...job, status: 'completed', updatedAt: at, heartbeatAt: at, completedAt: at, pauseReason: null, message, remainingRecipients: 0, progress: 100 };
}

export function failedJob(job: RunnerJob, message: string, at: string): RunnerJob {
  return { ...job, status: 'failed', updatedAt: at, heartbeatAt: at, failedAt: at, pauseReason: 'unknown', message };
}

export function isLiveJob(job: RunnerJob): boolean {
  return job.status === 'starting' || job.status === 'running';
}

export function interruptedJob(job: RunnerJob, at: string): RunnerJob {
  return {
    ...job,
    status: 'interrupted',
    updatedAt: at,
    heartbeatAt: at,
    interruptedAt: at,
    pauseReason: 'application-restart',
    message: INTERRUPTED_JOB_MESSAGE,
  };
}

const JOB_STATUSES = new Set<RunnerJobStatus>(['starting', 'running', 'paused', 'completed', 'failed', 'interrupted']);
const PAUSE_REASONS = new Set<string>(['user', 'daily-limit', 'authentication', 'rate-limit', 'network', 'report-incomplete', 'storage', 'unknown', 'application-restart']);

const isCount = (value: unknown) => typeof value === 'number' && Number.isFinite(value) && value >= 0;
const isNullableString = (value: unknown) => value === null || typeof value === 'string';

export function isStoredRunnerJob(value: unknown): value is RunnerJob {
  if (!isPlainObject(value)) return false;
  return (
    typeof value.campaignId === 'string' &&
    typeof value.status === 'string' &&
    JOB_STATUSES.has(value.status as RunnerJobStatus) &&
    typeof value.startedAt === 'string' &&
    typeof value.updatedAt === 'string' &&
    typeof value.heartbeatAt === 'string' &&
    ['pausedAt', 'resumedAt', 'completedAt', 'failedAt', 'interruptedAt', 'message'].every((field) => isNullableString(value[field])) &&
    (value.pauseReason === null || (typeof value.pauseReason === 'string' && PAUSE_REASONS.has(value.pauseReason))) &&
    ['totalRecipients', 'processedRecipients', 'sentRecipients', 'failedRecipients', 'skippedRecipients', 'remainingRecipients', 'progress', 'runCount'].every(
      (field) => isCount(value[field]),
    )
  );
}
