import { beforeEach, describe, expect, it } from 'vitest';
import { freshStorage } from '../testing/storage';
import { handedOverRecords, takeOverNotedSends } from './acceptedSends';
import { createDeliveryReportsStore } from './deliveryReportsStore';
import { summarizeDeliveries } from './deliverySummary';
import type { DeliveryRecord } from './deliveryTypes';
import { record, T0 } from '../testing/deliveryFixtures';
import { MemoryNotes } from '../testing/memoryNotes';

beforeEach(() => freshStorage());

const C = 'campaign-1';

function line(of: DeliveryRecord, attempt: number) {
  return { handOver: true, id: of.id, campaignId: C, recipientEmail: of.recipientEmail, attempt, at: T0.toISOString() };
}

describe('hand-over lines of a stopped run', () => {
  it('mark a stored record "may have been delivered" only when it was stored before that hand-over', () => {
    const failed = (type: string) => ({ status: 'failed', lastError: { type, message: 'x', occurredAt: T0.toISOString() } });
    const cases: Array<{ name: string; stored: Record<string, unknown>; attempt: number; marked: boolean }> = [
      { name: 'queued, never tried', stored: { status: 'queued', attempts: 0 }, attempt: 1, marked: true },
      { name: 'sending, its attempt', stored: { status: 'sending', attempts: 1 }, attempt: 1, marked: true },
      { name: 'queued again after a failure, next attempt', stored: { status: 'queued', attempts: 1 }, attempt: 2, marked: true },
      { name: 'failure stored before the next attempt', stored: { ...failed('smtp'), attempts: 1 }, attempt: 2, marked: true },
      { name: 'failure answered for that very attempt', stored: { ...failed('smtp'), attempts: 1 }, attempt: 1, marked: false },
      { name: 'already in doubt', stored: { ...failed('unconfirmed'), attempts: 1 }, attempt: 2, marked: false },
      { name: 'sent', stored: { status: 'sent', attempts: 1 }, attempt: 1, marked: false },
      { name: 'an older attempt', stored: { status: 'sending', attempts: 2 }, attempt: 1, marked: false },
    ];
    for (const c of cases) {
      const stored = record(C, 'ann@example.com', c.stored);
      const marked = handedOverRecords(C, [stored], [line(stored, c.attempt)], new Set(), T0);
      expect(marked.length, c.name).toBe(c.marked ? 1 : 0);
      if (c.marked) {
        expect([marked[0].status, marked[0].lastError?.type, marked[0].attempts >= c.attempt], c.name).toEqual(['failed', 'unconfirmed', true]);
        expect(marked[0].attemptHistory.filter((each) => each.status === 'sending'), c.name).toEqual([]);
      }
    }
    // A line of another campaign, or for a send the notes say was accepted, marks nothing.
    const queued = record(C, 'bob@example.com');
    expect(handedOverRecords(C, [queued], [{ ...line(queued, 1), campaignId: 'other' }], new Set(), T0)).toEqual([]);
    expect(handedOverRecords(C, [queued], [line(queued, 1)], new Set([queued.id]), T0)).toEqual([]);
  });
});

describe('taking over the notes of a stopped run', () => {
  async function reportsWith(records: DeliveryRecord[] | null) {
    const reports = createDeliveryReportsStore();
    await reports.persist.whenHydrated();
    if (records) reports.getState().saveReport(C, records, summarizeDeliveries(records));
    return reports;
  }

  it('makes a report of the accepted sends when none was stored, so they are accounted for before anyone is asked', async () => {
    const notes = new MemoryNotes();
    const sent = record(C, 'ann@example.com', { status: 'sent', attempts: 1, updatedAt: T0.toISOString() });
    await notes.record(C, 'run', 0, [sent]);
    const reports = await reportsWith(null);
    expect(await takeOverNotedSends(C, notes, reports)).toBe(1);
    expect(reports.getState().reports[C].records.map((each) => [each.recipientEmail, each.status])).toEqual([['ann@example.com', 'sent']]);
    expect(notes.of(C)).toEqual([]);
  });

  it('puts accepted sends whose records the report lost back in it, and leaves a recipient it holds by another record alone', async () => {
    const notes = new MemoryNotes();
    const kept = record(C, 'ann@example.com');
    const lost = record(C, 'bob@example.com', { status: 'sent', attempts: 1, updatedAt: T0.toISOString() });
    const stranger = record(C, 'ann@example.com', { status: 'sent', attempts: 1, updatedAt: T0.toISOString() });
    await notes.record(C, 'run', 0, [lost, stranger]);
    const reports = await reportsWith([kept]);
    expect(await takeOverNotedSends(C, notes, reports)).toBe(1);
    expect(reports.getState().reports[C].records.map((each) => [each.recipientEmail, each.status])).toEqual([
      ['ann@example.com', 'queued'],
      ['bob@example.com', 'sent'],
    ]);
  });
});
