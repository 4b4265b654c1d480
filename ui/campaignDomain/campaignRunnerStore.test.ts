import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { keyValueStateStorage } from '../platform/storage';
import { freshStorage } from '../testing/storage';
import { createCampaignRunnerStore } from './campaignRunnerStore';
import { normalizeRunnerProgress, normalizeRunnerSettings } from './runnerJobs';
import { DEFAULT_RUNNER_SETTINGS, INTERRUPTED_JOB_MESSAGE, RUNNER_STORAGE_KEY, type RunnerSettings } from './runnerTypes';

const T = (minute: number) => new Date(Date.UTC(2025, 2, 1, 10, minute)).toISOString();

function storedValue(): { state: { settings: RunnerSettings; jobs: Record<string, unknown> }; version: number } {
  return JSON.parse(window.localStorage.getItem(RUNNER_STORAGE_KEY) ?? 'null');
}

beforeEach(() => {
  freshStorage();
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(T(0));
});
afterEach(() => vi.useRealTimers());

describe('runner settings', () => {
  it.each([
    ['the bounds', { concurrentSends: 0, delaySeconds: 75.9, maxAttempts: 0 }, { concurrentSends: 1, delaySeconds: 60, maxAttempts: 1 }],
    ['rounding down', { concurrentSends: 9.9, delaySeconds: 2.5, maxAttempts: 10.7 }, { concurrentSends: 9, delaySeconds: 2, maxAttempts: 10 }],
    ['above and below', { concurrentSends: 40, delaySeconds: -3, maxAttempts: 11 }, { concurrentSends: 10, delaySeconds: 0, maxAttempts: 10 }],
    ['missing numbers', { concurrentSends: undefined, delaySeconds: undefined, maxAttempts: Number.NaN }, { concurrentSends: 1, delaySeconds: 0, maxAttempts: 1 }],
  ])('normalisation: %s', (_case, given, expected) => {
    expect(normalizeRunnerSettings({ ...DEFAULT_RUNNER_SETTINGS, ...given } as RunnerSettings)).toMatchObject(expected);
  });

  it('updateSettings stores the normalised settings; resetSettings brings back the defaults', () => {
    const store = createCampaignRunnerStore();
    store.getState().updateSettings({ concurrentSends: 0, delaySeconds: 75.9, maxAttempts: 0, enableSenderPool: true, stopOnAuthenticationError: false, stopOnRateLimit: false });
    expect(store.getState().settings).toEqual({ concurrentSends: 1, delaySeconds: 60, maxAttempts: 1, enableSenderPool: true, stopOnAuthenticationError: false, stopOnRateLimit: false });
    expect(storedValue()).toMatchObject({ version: 3, state: { settings: { concurrentSends: 1, delaySeconds: 60 }, jobs: {} } });
    store.getState().resetSettings();
    expect(store.getState().settings).toEqual(DEFAULT_RUNNER_SETTINGS);
  });

  it('a stored state without a setting gets its default; stored settings are normalised on load', () => {
    keyValueStateStorage.setItem(RUNNER_STORAGE_KEY, JSON.stringify({ state: { settings: { concurrentSends: 50, delaySeconds: 4, maxAttempts: 2, enableSenderPool: true, stopOnAuthenticationError: false }, jobs: {} }, version: 3 }));
    const store = createCampaignRunnerStore();
    expect(store.getState().settings).toEqual({ concurrentSends: 10, delaySeconds: 4, maxAttempts: 2, enableSenderPool: true, stopOnAuthenticationError: false, stopOnRateLimit: true });
  });

  it('a stored state of version 2 is ignored: default settings and no jobs', () => {
    keyValueStateStorage.setItem(RUNNER_STORAGE_KEY, JSON.stringify({ state: { settings: { concurrentSends: 7 }, jobs: { c1: { campaignId: 'c1' } } }, version: 2 }));
    const store = createCampaignRunnerStore();
    expect(store.getState().settings).toEqual(DEFAULT_RUNNER_SETTINGS);
    expect(store.getState().jobs).toEqual({});
  });
});

describe('runner jobs', () => {
  it('a first start, progress, pause and a resume that keeps the counts until the next step', () => {
    const store = createCampaignRunnerStore();
    store.getState().startJob('c1', 10.8);
    expect(store.getState().jobs.c1).toEqual({
      campaignId: 'c1', status: 'starting', startedAt: T(0), updatedAt: T(0), heartbeatAt: T(0), pausedAt: null, resumedAt: null,
      completedAt: null, failedAt: null, interruptedAt: null, pauseReason: null, message: null, totalRecipients: 10,
      processedRecipients: 0, sentRecipients: 0, failedRecipients: 0, skippedRecipients: 0, remainingRecipients: 10, progress: 0, runCount: 1,
    });
    vi.setSystemTime(T(1));
    store.getState().updateJobProgress('c1', { total: 10, processed: 4, sent: 3, failed: 1, skipped: 0, remaining: 6, progress: 40 });
    expect(store.getState().jobs.c1).toMatchObject({ status: 'running', updatedAt: T(1), heartbeatAt: T(1), processedRecipients: 4, sentRecipients: 3 });
    // Progress is written with the next change (or a moment later, or at a flush).
    expect(storedValue().state.jobs.c1).toMatchObject({ status: 'starting', processedRecipients: 0 });
    vi.setSystemTime(T(2));
    store.getState().pauseJob('c1');
    expect(store.getState().jobs.c1).toMatchObject({ status: 'paused', pausedAt: T(2), pauseReason: 'user', message: null });
    vi.setSystemTime(T(3));
    store.getState().startJob('c1', 10);
    expect(store.getState().jobs.c1).toMatchObject({ status: 'running', startedAt: T(0), pausedAt: T(2), resumedAt: T(3), runCount: 2, processedRecipients: 4, sentRecipients: 3, remainingRecipients: 6, pauseReason: null });
    expect(storedValue().state.jobs.c1).toEqual(store.getState().jobs.c1);
  });

  it.each([
    ['completed', (s: ReturnType<typeof createCampaignRunnerStore>) => s.getState().completeJob('c1', 'Campaign completed successfully.'), { status: 'completed', completedAt: T(5), message: 'Campaign completed successfully.', remainingRecipients: 0, progress: 100, pauseReason: null }],
    ['failed', (s: ReturnType<typeof createCampaignRunnerStore>) => s.getState().failJob('c1', 'Nothing sent.'), { status: 'failed', failedAt: T(5), pauseReason: 'unknown', message: 'Nothing sent.' }],
    ['paused for the daily limit', (s: ReturnType<typeof createCampaignRunnerStore>) => s.getState().pauseJob('c1', 'daily-limit', 'No capacity.'), { status: 'paused', pausedAt: T(5), pauseReason: 'daily-limit', message: 'No capacity.' }],
  ])('a run that ends %s; the next start begins again at "starting"', (name, end, expected) => {
    const store = createCampaignRunnerStore();
    store.getState().startJob('c1', 4);
    vi.setSystemTime(T(5));
    end(store);
    expect(store.getState().jobs.c1).toMatchObject({ ...expected, updatedAt: T(5), heartbeatAt: T(5) });
    store.getState().startJob('c1', 4);
    expect(store.getState().jobs.c1).toMatchObject({ status: name.startsWith('paused') ? 'running' : 'starting', completedAt: null, failedAt: null, message: null, runCount: 2 });
  });

  it('progress is normalised: processed within the total, progress within 0 and 100', () => {
    expect(normalizeRunnerProgress({ total: 5.5, processed: 9, sent: -2, failed: 1.9, skipped: 0, remaining: 3, progress: 104.6 })).toEqual({ total: 5, processed: 5, sent: 0, failed: 1, skipped: 0, remaining: 3, progress: 100 });
  });

  it('markInterruptedJobs changes only starting and running jobs and returns their campaigns', () => {
    const store = createCampaignRunnerStore();
    store.getState().startJob('c-running', 2);
    store.getState().updateJobProgress('c-running', { total: 2, processed: 1, sent: 1, failed: 0, skipped: 0, remaining: 1, progress: 50 });
    store.getState().startJob('c-paused', 2);
    store.getState().pauseJob('c-paused');
    store.getState().startJob('c-starting', 3);
    vi.setSystemTime(T(9));
    expect(store.getState().markInterruptedJobs()).toEqual(['c-running', 'c-starting']);
    expect(store.getState().jobs['c-running']).toMatchObject({ status: 'interrupted', interruptedAt: T(9), pauseReason: 'application-restart', message: INTERRUPTED_JOB_MESSAGE, processedRecipients: 1 });
    expect(store.getState().jobs['c-paused'].status).toBe('paused');
    const before = window.localStorage.getItem(RUNNER_STORAGE_KEY);
    const jobs = store.getState().jobs;
    expect(store.getState().markInterruptedJobs()).toEqual([]);
    expect(store.getState().jobs).toBe(jobs);
    expect(window.localStorage.getItem(RUNNER_STORAGE_KEY)).toBe(before);
  });

  it('actions on a campaign without a job change nothing', () => {
    const store = createCampaignRunnerStore();
    const before = store.getState();
    store.getState().updateJobProgress('c0', { total: 1, processed: 1, sent: 1, failed: 0, skipped: 0, remaining: 0, progress: 100 });
    store.getState().pauseJob('c0');
    store.getState().completeJob('c0');
    store.getState().failJob('c0', 'x');
    expect(store.getState()).toBe(before);
    expect(window.localStorage.getItem(RUNNER_STORAGE_KEY)).toBeNull();
  });

  it('jobs survive a restart; a stored job of the wrong shape is left out', () => {
    const first = createCampaignRunnerStore();
    first.getState().startJob('c1', 2);
    const value = storedValue();
    value.state.jobs.c2 = { campaignId: 'c2', status: 'lost' };
    window.localStorage.setItem(RUNNER_STORAGE_KEY, JSON.stringify(value));
    const second = createCampaignRunnerStore();
    expect(Object.keys(second.getState().jobs)).toEqual(['c1']);
    expect(second.getState().jobs.c1).toEqual(first.getState().jobs.c1);
  });
});
