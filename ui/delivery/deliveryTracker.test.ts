import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { isSealedList } from './deliveryRecords';
import { summarizeDeliveries } from './deliverySummary';
import { DeliveryTracker } from './deliveryTracker';
import type { DeliveryRecord, QueueItem } from './deliveryTypes';
import { QueueManager } from './queueManager';
import { providerA, record } from '../testing/deliveryFixtures';

const contacts = [
  { id: 'k1', email: 'one@example.com', firstName: 'One', lastName: '' },
  { id: 'k2', email: 'two@example.com', firstName: '', lastName: '' },
  { id: 'k3', email: 'three@example.com', firstName: 'Three', lastName: 'X' },
];

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(new Date('2025-03-01T10:00:00.000Z'));
});
afterEach(() => vi.useRealTimers());

describe('delivery tracker', () => {
  it('creates one record per contact in order, with distinct ids, and lists them per campaign', () => {
    const tracker = new DeliveryTracker();
    const created = tracker.createRecords('c1', contacts, 2, providerA);
    tracker.createRecords('c2', contacts.slice(0, 1));
    expect(created.map((entry) => entry.recipientEmail)).toEqual(['one@example.com', 'two@example.com', 'three@example.com']);
    expect(new Set(created.map((entry) => entry.id)).size).toBe(3);
    expect(created.every((entry) => entry.maxAttempts === 2 && entry.senderAccountId === 'account-a')).toBe(true);
    expect(tracker.getByCampaign('c1').map((entry) => entry.contactId)).toEqual(['k1', 'k2', 'k3']);
    expect(tracker.getByCampaign('c2')).toHaveLength(1);
    expect(tracker.getById(created[1].id)).toEqual(created[1]);
  });

  it('a run of transitions through the tracker, and a summary of the campaign', () => {
    const tracker = new DeliveryTracker();
    const [first, second, third] = tracker.createRecords('c1', contacts);
    tracker.markSending(first.id, providerA);
    tracker.markSent(first.id);
    tracker.markSending(second.id, providerA);
    tracker.markAttemptFailed(second.id, { type: 'network', message: 'timeout' });
    tracker.markFailed(second.id, { type: 'network', message: 'timeout' });
    tracker.markSkipped(third.id, 'Skipped');
    expect(tracker.getByCampaign('c1').map((entry) => entry.status)).toEqual(['sent', 'failed', 'skipped']);
    expect(tracker.getSummary('c1')).toMatchObject({ total: 3, sent: 1, failed: 1, skipped: 1, processed: 3, remaining: 0, progress: 100 });
    expect(tracker.retry(second.id)).toBe(true);
    expect(tracker.getById(second.id)?.status).toBe('queued');
    expect(tracker.retry(first.id)).toBe(false);
  });

  it('an unchanged record is the same object in every list handed out; a changed one is new', () => {
    const tracker = new DeliveryTracker();
    const [first, second] = tracker.createRecords('c1', contacts);
    const before = tracker.getByCampaign('c1');
    tracker.markSending(first.id, providerA);
    const after = tracker.getByCampaign('c1');
    expect(after).not.toBe(before);
    expect(after[1]).toBe(before[1]);
    expect(after[0]).not.toBe(before[0]);
    expect(before[0].status).toBe('queued');
    expect(second).toBe(before[1]);
  });

  it('lists are sealed with frozen records; while nothing changes the same list is handed out again', () => {
    const tracker = new DeliveryTracker();
    const [first] = tracker.createRecords('c1', contacts);
    const list = tracker.getByCampaign('c1');
    expect(isSealedList(list)).toBe(true);
    expect(list.every((record) => Object.isFrozen(record))).toBe(true);
    expect(tracker.getByCampaign('c1')).toBe(list);
    tracker.markSending('delivery-nope');
    expect(tracker.getByCampaign('c1')).toBe(list);
    tracker.markSending(first.id);
    expect(tracker.getByCampaign('c1')).not.toBe(list);
    expect(tracker.getByCampaign('nothing')).toEqual([]);
  });

  it('upsert replaces in place or appends, and completes what a stored record lacks', () => {
    const tracker = new DeliveryTracker();
    const [first] = tracker.createRecords('c1', contacts.slice(0, 2));
    const stored = { ...record('c1', 'late@example.com', { status: 'failed', attempts: 1 }) } as Record<string, unknown>;
    delete stored.deliveryMode;
    delete stored.renderedPdfHtml;
    tracker.upsertRecords([{ ...first, status: 'sent' }, stored as unknown as DeliveryRecord]);
    const listed = tracker.getByCampaign('c1');
    expect(listed.map((entry) => entry.status)).toEqual(['sent', 'queued', 'failed']);
    expect(listed[2]).toMatchObject({ deliveryMode: 'email', renderedPdfHtml: '' });
  });

  it('the summary kept change by change matches a count of the records', () => {
    const tracker = new DeliveryTracker();
    const records = tracker.createRecords('c1', [...contacts, { id: 'k4', email: 'four@example.com' }]);
    tracker.markSending(records[0].id, providerA);
    tracker.markSent(records[0].id);
    tracker.markSending(records[1].id, providerA);
    tracker.markFailed(records[1].id, { type: 'smtp', message: 'x' });
    tracker.retry(records[1].id);
    tracker.markSkipped(records[2].id, 'x');
    tracker.upsertRecord({ ...records[3], campaignId: 'c2', status: 'failed' });
    tracker.upsertRecord({ ...tracker.getById(records[0].id)!, status: 'replied' });
    for (const campaignId of ['c1', 'c2']) expect(tracker.getSummary(campaignId)).toEqual(summarizeDeliveries(tracker.getByCampaign(campaignId)));
    expect(tracker.getSummary('c1')).toMatchObject({ total: 3, replied: 1, queued: 1, skipped: 1 });
  });

  it('each list handed out holds the latest records in creation order, however changes, additions and moves interleave', () => {
    const tracker = new DeliveryTracker();
    // The truth: every record by id, in creation order, per campaign.
    const model = new Map<string, Map<string, DeliveryRecord>>([['c1', new Map()], ['c2', new Map()]]);
    const remember = (entry: DeliveryRecord) => {
      for (const [campaignId, records] of model) if (campaignId !== entry.campaignId) records.delete(entry.id);
      model.get(entry.campaignId)!.set(entry.id, entry);
    };
    let seed = 7;
    const next = (limit: number) => (seed = (seed * 1103515245 + 12345) % 2147483648) % limit;
    for (let step = 0; step < 400; step += 1) {
      const known = [...model.get('c1')!.keys()];
      const action = known.length === 0 ? 0 : next(6);
      if (action === 0) for (const entry of tracker.createRecords('c1', [{ id: `k${step}`, email: `r${step}@example.com` }])) remember(entry);
      else if (action <= 3) {
        const id = known[next(known.length)];
        if (action === 1) tracker.markSending(id, providerA);
        else if (action === 2) tracker.markSent(id, providerA);
        else tracker.markFailed(id, { type: 'smtp', message: 'x' });
        remember(tracker.getById(id)!);
      } else if (action === 4 && next(10) === 0) {
        const id = known[next(known.length)];
        tracker.upsertRecord({ ...tracker.getById(id)!, campaignId: 'c2' });
        remember(tracker.getById(id)!);
      } else {
        for (const campaignId of ['c1', 'c2']) expect(tracker.getByCampaign(campaignId)).toEqual([...model.get(campaignId)!.values()]);
      }
    }
    for (const campaignId of ['c1', 'c2']) expect(tracker.getByCampaign(campaignId)).toEqual([...model.get(campaignId)!.values()]);
  });

  it('a record moved to another campaign leaves the first one', () => {
    const tracker = new DeliveryTracker();
    const [first] = tracker.createRecords('c1', contacts.slice(0, 1));
    tracker.upsertRecord({ ...first, campaignId: 'c2' });
    expect(tracker.getByCampaign('c1')).toEqual([]);
    expect(tracker.getByCampaign('c2').map((entry) => entry.id)).toEqual([first.id]);
  });

  it('unknown ids change nothing; removeCampaign drops the campaign\'s records', () => {
    const tracker = new DeliveryTracker();
    const [first] = tracker.createRecords('c1', contacts.slice(0, 1));
    tracker.markSending('delivery-nope');
    tracker.markSent('delivery-nope');
    tracker.markFailed('delivery-nope', { type: 'smtp', message: 'x' });
    expect(tracker.retry('delivery-nope')).toBe(false);
    expect(tracker.getById('delivery-nope')).toBeUndefined();
    expect(tracker.getByCampaign('c1')).toEqual([first]);
    tracker.removeCampaign('c1');
    expect(tracker.getByCampaign('c1')).toEqual([]);
    expect(tracker.getById(first.id)).toBeUndefined();
    expect(tracker.getSummary('c1')).toMatchObject({ total: 0, progress: 0 });
  });
});

describe('queue manager', () => {
  it('walks a run through its phases', () => {
    const queue = new QueueManager();
    const item = queue.enqueue({ id: 'c1', recipientCount: 4 });
    expect(item).toEqual({ campaignId: 'c1', status: 'queued', queuedAt: '2025-03-01T10:00:00.000Z', progress: 0, processedRecipients: 0, totalRecipients: 4, failedRecipients: 0, retryCount: 0 });
    const steps: Array<[(id: string) => void, Partial<QueueItem>]> = [
      [(id) => queue.start(id), { status: 'preparing', startedAt: '2025-03-01T10:00:00.000Z' }],
      [(id) => queue.resume(id), { status: 'queued' }],
      [(id) => queue.markSending(id), { status: 'sending' }],
      [(id) => queue.updateProgress(id, 3, 1), { processedRecipients: 3, failedRecipients: 1, progress: 75 }],
      [(id) => queue.pause(id), { status: 'paused' }],
      [(id) => queue.fail(id), { status: 'failed', retryCount: 1 }],
      [(id) => queue.complete(id), { status: 'completed', progress: 100, completedAt: '2025-03-01T10:00:00.000Z' }],
    ];
    for (const [step, expected] of steps) {
      step('c1');
      expect(queue.getQueue()[0]).toMatchObject(expected);
    }
  });

  it('acts on the first item of a campaign, hands out copies and removes every item of it', () => {
    const queue = new QueueManager();
    queue.enqueue({ id: 'c1', recipientCount: 2 });
    queue.enqueue({ id: 'c1', recipientCount: 5 });
    queue.enqueue({ id: 'c2', recipientCount: 0 });
    queue.pause('c1');
    queue.updateProgress('c2', 0, 0);
    const copy = queue.getQueue();
    copy[0].status = 'completed';
    expect(queue.getQueue().map((entry) => entry.status)).toEqual(['paused', 'queued', 'queued']);
    // An empty campaign is complete as far as the queue is concerned.
    expect(queue.getQueue()[2].progress).toBe(100);
    queue.remove('c1');
    expect(queue.getQueue().map((entry) => entry.campaignId)).toEqual(['c2']);
    queue.start('c9');
    expect(queue.getQueue()).toHaveLength(1);
  });
});
