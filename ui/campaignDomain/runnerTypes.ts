// The campaign runner's settings and the persisted state of each campaign's run.

export interface RunnerSettings {
  concurrentSends: number;
  delaySeconds: number;
  maxAttempts: number;
  enableSenderPool: boolean;
  stopOnAuthenticationError: boolean;
  stopOnRateLimit: boolean;
}

export type RunnerJobStatus = 'starting' | 'running' | 'paused' | 'completed' | 'failed' | 'interrupted';

export type PauseReason = 'user' | 'daily-limit' | 'authentication' | 'rate-limit' | 'network' | 'report-incomplete' | 'storage' | 'unknown' | 'application-restart';

export interface RunnerJob {
  campaignId: string;
  status: RunnerJobStatus;
  startedAt: string;
  updatedAt: string;
  heartbeatAt: string;
  pausedAt: string | null;
  resumedAt: string | null;
  completedAt: string | null;
  failedAt: string | null;
  interruptedAt: string | null;
  pauseReason: PauseReason | null;
  message: string | null;
  totalRecipients: number;
  processedRecipients: number;
  sentRecipients: number;
  failedRecipients: number;
  skippedRecipients: number;
  remainingRecipients: number;
  progress: number;
  runCount: number;
}

export interface RunnerProgress {
  total: number;
  processed: number;
  sent: number;
  failed: number;
  skipped: number;
  remaining: number;
  progress: number;
}

export const DEFAULT_RUNNER_SETTINGS: Readonly<RunnerSettings> = Object.freeze({
  concurrentSends: 3,
  delaySeconds: 1,
  maxAttempts: 3,
  enableSenderPool: false,
  stopOnAuthenticationError: true,
  stopOnRateLimit: true,
});

export const RUNNER_STORAGE_KEY = 'velmora-campaign-runner-state';
export const RUNNER_STORAGE_VERSION = 3;

export const INTERRUPTED_JOB_MESSAGE =
  'Velmora detected that the application closed while this campaign was running. Resume the campaign to continue from the persisted delivery report.';
