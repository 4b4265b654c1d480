import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { freshStorage } from '../../testing/storage';
import { normalizeCampaignInput } from '../../campaignDomain/normalize';
import type { RunnerJob } from '../../campaignDomain/runnerTypes';
import type { Campaign } from '../../campaignDomain/types';
import { CampaignScheduler, dueCampaigns, SCHEDULER_INTERVAL_MS } from './campaignScheduler';
import { pageCampaign, pageHarness } from '../../testing/campaignsPageHarness';

const NOW = Date.parse('2026-05-01T12:00:00.000Z');

function campaign(id: string, fields: Partial<Campaign>): Campaign {
  const at = '2026-04-01T00:00:00.000Z';
  return { id, ...normalizeCampaignInput(pageCampaign(['r1@example.com']), at), status: 'scheduled', createdAt: at, updatedAt: at, ...fields };
}

function job(campaignId: string, status: RunnerJob['status']): RunnerJob {
  return { campaignId, status } as RunnerJob;
}

beforeEach(() => freshStorage());
afterEach(() => vi.useRealTimers());

describe('due campaigns', () => {
  it('start only when scheduled, due, not running and without a live job', () => {
    const campaigns = [
      campaign('past', { scheduledAt: '2026-05-01T11:00:00.000Z' }),
      campaign('now', { scheduledAt: '2026-05-01T12:00:00.000Z' }),
      // Another zone's notation of an earlier instant.
      campaign('offset', { scheduledAt: '2026-05-01T13:30:00+02:00' }),
      campaign('future', { scheduledAt: '2026-05-01T12:00:01.000Z' }),
      campaign('draft', { status: 'draft', scheduledAt: '2026-05-01T11:00:00.000Z' }),
      campaign('no-time', { scheduledAt: null }),
      campaign('bad-time', { scheduledAt: 'whenever' }),
      campaign('running', { scheduledAt: '2026-05-01T11:00:00.000Z' }),
      campaign('job-running', { scheduledAt: '2026-05-01T11:00:00.000Z' }),
      campaign('job-starting', { scheduledAt: '2026-05-01T11:00:00.000Z' }),
      campaign('job-paused', { scheduledAt: '2026-05-01T11:00:00.000Z' }),
    ];
    const jobs = { 'job-running': job('job-running', 'running'), 'job-starting': job('job-starting', 'starting'), 'job-paused': job('job-paused', 'paused') };
    const due = dueCampaigns(campaigns, jobs, (id) => id === 'running', NOW);
    expect(due.map((each) => each.id)).toEqual(['past', 'now', 'offset', 'job-paused']);
  });
});

describe('the scheduler', () => {
  it('looks when started, every 15 s and on demand, and not after it stopped', () => {
    vi.useFakeTimers({ now: NOW });
    const looks: number[] = [];
    const scheduler = new CampaignScheduler({ look: (now) => looks.push(now - NOW) });
    scheduler.look();
    expect(looks).toEqual([]);
    scheduler.start();
    vi.advanceTimersByTime(SCHEDULER_INTERVAL_MS * 2);
    scheduler.look();
    expect(looks).toEqual([0, 15_000, 30_000, 30_000]);
    scheduler.stop();
    vi.advanceTimersByTime(SCHEDULER_INTERVAL_MS * 3);
    scheduler.look();
    expect(looks).toHaveLength(4);
  });

  it('on the page: a campaign scheduled in the past starts at once, a later one when its time comes', async () => {
    const h = await pageHarness();
    vi.useFakeTimers({ now: NOW, toFake: ['setInterval', 'clearInterval', 'setTimeout', 'clearTimeout', 'Date'] });
    const past = h.controller.create(pageCampaign(['r1@example.com'], { name: 'Past', scheduledAt: '2026-05-01T09:00:00.000Z' }));
    const later = h.controller.create(pageCampaign(['r2@example.com'], { name: 'Later', scheduledAt: '2026-05-01T12:00:20.000Z' }));
    const detach = h.controller.attach();
    await vi.waitFor(() => expect(h.campaign(past)?.status).toBe('completed'));
    expect(h.campaign(later)?.status).toBe('scheduled');
    await vi.advanceTimersByTimeAsync(SCHEDULER_INTERVAL_MS);
    expect(h.campaign(later)?.status).toBe('scheduled');
    await vi.advanceTimersByTimeAsync(SCHEDULER_INTERVAL_MS);
    await vi.waitFor(() => expect(h.campaign(later)?.status).toBe('completed'));
    detach();
    expect(h.sending.acceptedTo()).toEqual(['r1@example.com', 'r2@example.com']);
  });

  it('a due campaign whose template was deleted shows "cannot start" at every look and stays scheduled', async () => {
    const h = await pageHarness({ templates: [] });
    vi.useFakeTimers({ now: NOW, toFake: ['setInterval', 'clearInterval', 'setTimeout', 'clearTimeout', 'Date'] });
    const id = h.controller.create(pageCampaign(['r1@example.com'], { scheduledAt: '2026-05-01T09:00:00.000Z' }));
    const detach = h.controller.attach();
    await vi.waitFor(() => expect(h.notice()).toMatchObject({ kind: 'cannot-start', campaignId: id }));
    expect(h.notice()).toMatchObject({ message: 'The linked Email Template was deleted. Select another template before activating this campaign.' });
    h.controller.dismissNotice();
    await vi.advanceTimersByTimeAsync(SCHEDULER_INTERVAL_MS);
    await vi.waitFor(() => expect(h.notice()).toMatchObject({ kind: 'cannot-start', campaignId: id }));
    detach();
    expect(h.campaign(id)?.status).toBe('scheduled');
    expect(h.sending.calls).toHaveLength(0);
  });
});
