import { describe, expect, it } from 'vitest';
import type { RunnerJob, RunnerJobStatus } from '../../campaignDomain/runnerTypes';
import { DEFAULT_RUNNER_SETTINGS } from '../../campaignDomain/runnerTypes';
import { campaign, record, reportOf } from '../../testing/campaignReports';
import { batchEstimate, formatRunnerDuration, jobButtons, jobNote, jobRate, jobsOfTab, monitorFigures, policyLine, recipientFeed } from './runnerFigures';

const NOW = Date.parse('2025-03-01T10:01:00.000Z');

function job(campaignId: string, status: RunnerJobStatus, fields: Partial<RunnerJob> = {}): RunnerJob {
  return {
    campaignId,
    status,
    startedAt: '2025-03-01T09:00:00.000Z',
    updatedAt: '2025-03-01T10:00:00.000Z',
    heartbeatAt: '2025-03-01T10:00:00.000Z',
    pausedAt: null,
    resumedAt: null,
    completedAt: null,
    failedAt: null,
    interruptedAt: null,
    pauseReason: null,
    message: null,
    totalRecipients: 100,
    processedRecipients: 0,
    sentRecipients: 0,
    failedRecipients: 0,
    skippedRecipients: 0,
    remainingRecipients: 100,
    progress: 0,
    runCount: 1,
    ...fields,
  };
}

describe('durations and rates', () => {
  it.each([
    [0, '—'],
    [-5, '—'],
    [Number.NaN, '—'],
    [Number.POSITIVE_INFINITY, '—'],
    [0.4, '0 sec'],
    [59.4, '59 sec'],
    [59.6, '1 min'],
    [125, '2m 5s'],
    [180, '3 min'],
  ])('%s seconds read %s', (seconds, text) => {
    expect(formatRunnerDuration(seconds)).toBe(text);
  });

  it('rates a job since its resume, else its start, and 0 without elapsed time', () => {
    const resumed = job('a', 'running', { resumedAt: '2025-03-01T10:00:00.000Z', processedRecipients: 30, remainingRecipients: 90 });
    expect(jobRate(resumed, NOW)).toBe(0.5);
    expect(formatRunnerDuration(resumed.remainingRecipients / jobRate(resumed, NOW))).toBe('3 min');
    expect(jobRate(job('b', 'running', { startedAt: '2025-03-01T10:00:30.000Z', processedRecipients: 15 }), NOW)).toBe(0.5);
    expect(jobRate(job('c', 'running', { startedAt: '2025-03-01T10:01:00.000Z', processedRecipients: 15 }), NOW)).toBe(0);
    expect(jobRate(job('d', 'running', { startedAt: 'garbage', processedRecipients: 15 }), NOW)).toBe(0);
  });
});

describe('monitor figures', () => {
  it('sums the live jobs and averages the positive rates of running ones', () => {
    const jobs = [
      job('a', 'running', { resumedAt: '2025-03-01T10:00:00.000Z', processedRecipients: 30, remainingRecipients: 70, failedRecipients: 1 }),
      job('b', 'starting', { startedAt: '2025-03-01T10:00:00.000Z', processedRecipients: 60, remainingRecipients: 40 }),
      job('c', 'running', { startedAt: '2025-03-01T10:01:00.000Z', processedRecipients: 0, remainingRecipients: 10 }),
      job('d', 'interrupted', { processedRecipients: 5, remainingRecipients: 5, failedRecipients: 2 }),
      job('e', 'completed', { processedRecipients: 100, remainingRecipients: 0, failedRecipients: 9 }),
    ];
    const figures = monitorFigures(jobs, NOW);
    expect(figures).toMatchObject({ running: 3, paused: 1, queued: 125, processed: 95, speed: 0.75, failedLive: 3 });
    expect(formatRunnerDuration(figures.queueEtaSeconds)).toBe('2m 47s');
    expect(monitorFigures([job('x', 'paused')], NOW)).toMatchObject({ speed: 0, queueEtaSeconds: 0 });
  });

  it('lists live jobs or all jobs, newest update first', () => {
    const jobs = {
      a: job('a', 'completed', { updatedAt: '2025-03-01T10:00:05.000Z' }),
      b: job('b', 'paused', { updatedAt: '2025-03-01T10:00:01.000Z' }),
      c: job('c', 'running', { updatedAt: '2025-03-01T10:00:03.000Z' }),
    };
    expect(jobsOfTab(jobs, 'live').map((j) => j.campaignId)).toEqual(['c', 'b']);
    expect(jobsOfTab(jobs, 'history').map((j) => j.campaignId)).toEqual(['a', 'c', 'b']);
  });
});

describe('job card', () => {
  const active = campaign({ status: 'active' });
  it.each([
    ['a job just started for the first time', job('a', 'starting'), active, false, { pause: true, resume: false, report: false }],
    ['a running job with a report', job('a', 'running'), active, true, { pause: true, resume: false, report: true }],
    ['a paused job with recipients left', job('a', 'paused'), campaign({ status: 'paused' }), false, { pause: false, resume: true, report: false }],
    ['a paused job with nothing left', job('a', 'paused', { remainingRecipients: 0 }), campaign({ status: 'paused' }), true, { pause: false, resume: false, report: true }],
    ['a failed job of a paused campaign', job('a', 'failed', { remainingRecipients: 4 }), campaign({ status: 'paused' }), false, { pause: false, resume: true, report: false }],
    ['an interrupted job of a deleted campaign', job('a', 'interrupted'), undefined, true, { pause: false, resume: false, report: false }],
  ])('%s', (_name, theJob, theCampaign, hasReport, expected) => {
    expect(jobButtons(theJob, theCampaign, hasReport)).toEqual(expected);
  });

  it('notes the message, else the pause reason', () => {
    expect(jobNote(job('a', 'paused', { pauseReason: 'rate-limit', message: 'Provider throttled.' }))).toBe('Provider throttled.');
    expect(jobNote(job('a', 'paused', { pauseReason: 'rate-limit' }))).toBe('Paused because of rate-limit.');
    expect(jobNote(job('a', 'running'))).toBeNull();
  });
});

describe('recipient feed', () => {
  it('shows the 12 newest record updates of all reports, naming deleted campaigns "Campaign"', () => {
    const stamp = (minute: number) => `2025-03-01T10:${String(minute).padStart(2, '0')}:00.000Z`;
    const first = Array.from({ length: 8 }, (_, i) => record('one', `a${i}@x.io`, { updatedAt: stamp(i * 2) }));
    const second = Array.from({ length: 8 }, (_, i) => record('gone', `b${i}@x.io`, { updatedAt: stamp(i * 2 + 1) }));
    const feed = recipientFeed({ one: reportOf(first, 'one'), gone: reportOf(second, 'gone') }, [campaign({ id: 'one', name: 'Launch' })]);
    expect(feed).toHaveLength(12);
    expect(feed.map((entry) => entry.record.recipientEmail).slice(0, 3)).toEqual(['b7@x.io', 'a7@x.io', 'b6@x.io']);
    expect(feed[0].campaignName).toBe('Campaign');
    expect(feed[1].campaignName).toBe('Launch');
  });
});

describe('settings', () => {
  it.each([
    [0, 1, 'A 100-recipient campaign will run in about 100 batch(es) at 1 concurrent send(s), with 1s between batches.'],
    [12, 0, 'A 100-recipient campaign will run in about 9 batch(es) at 12 concurrent send(s), with 0s between batches.'],
    [3, 5, 'A 100-recipient campaign will run in about 34 batch(es) at 3 concurrent send(s), with 5s between batches.'],
  ])('%i concurrent sends and %i s delay', (concurrent, delay, sentence) => {
    expect(batchEstimate(concurrent, delay)).toBe(`${sentence} Provider response time and throttling are additional.`);
  });

  it('describes the policy', () => {
    expect(policyLine(DEFAULT_RUNNER_SETTINGS)).toBe('3 concurrent · 1s between batches · 3 attempts · sender pool campaign controlled');
    expect(policyLine({ ...DEFAULT_RUNNER_SETTINGS, enableSenderPool: true })).toMatch(/sender pool enabled$/);
  });
});
