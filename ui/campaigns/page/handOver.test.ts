// The campaigns controller over the real stores when a run stops while messages are being handed
// to the server (the application killed), and when what it sends cannot be recorded (a full disk).
// The scripted sending writes the core's hand-over line for a message just before it "reaches the
// server"; a held send is one the server has not answered yet.

import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { HANDED_OVER_BEFORE_STOP } from '../../delivery/acceptedSends';
import { MemoryNotes } from '../../testing/memoryNotes';
import { freshStorage } from '../../testing/storage';
import type { SendEmailRequest } from '../../senders';
import { pageCampaign, pageHarness, type PageHarness } from '../../testing/campaignsPageHarness';

const SIX = ['r1@example.com', 'r2@example.com', 'r3@example.com', 'r4@example.com', 'r5@example.com', 'r6@example.com'];
const DISK_FULL = 'The accepted send note could not be stored: the disk that holds /home/ann/.local/share/velmora/accepted-sends is full.';
const NOT_HANDED_OVER = `Velmora did not send this message because it could not note the hand-over first: ${DISK_FULL}`;

beforeEach(() => freshStorage());
afterEach(() => vi.restoreAllMocks());

// The core's part of a send: the hand-over line first, for the recipients whose message reaches
// the server (the others are stopped before their final dot).
function noteHandOvers(h: PageHarness, notes: MemoryNotes, reaching: (to: string) => boolean = () => true): void {
  const send = h.sending.send.bind(h.sending);
  h.sending.send = async (request: SendEmailRequest) => {
    if (request.handOver && reaching(request.toEmail)) notes.handOver(request.handOver);
    return send(request);
  };
}

async function flushAll(h: PageHarness): Promise<void> {
  await Promise.all([h.reports.persist.flush(), h.campaigns.persist.flush(), h.runner.persist.flush()]);
}

function statuses(h: PageHarness, id: string): Array<[string, string, string | null]> {
  return h.report(id).records.map((record) => [record.recipientEmail, record.status, record.lastError?.type ?? null]);
}

describe('a run stopped while its messages were being handed over', () => {
  it('shows the handed-over ones "may have been delivered" after a restart, and the resume sends only the others', async () => {
    const notes = new MemoryNotes();
    const first = await pageHarness({ notes });
    first.runner.getState().updateSettings({ ...first.runner.getState().settings, concurrentSends: 3 });
    const id = first.controller.create(pageCampaign(SIX));
    // r1 is answered; r2 and r3 reach the server and wait for its answer; r4 is stopped before its
    // final dot when the application dies.
    noteHandOvers(first, notes, (to) => to !== 'r4@example.com');
    first.sending.hold();
    void first.controller.requestStart(id);
    await vi.waitFor(() => expect(first.sending.waiting).toBe(3));
    first.sending.releaseOne();
    await vi.waitFor(() => expect(first.sending.waiting).toBe(3));
    expect(first.sending.calls.map((call) => call.to)).toEqual(['r1@example.com']);
    // Every send of the run named its record and the run's notes.
    const tags = first.sending.waitingRequests().map((request) => request.handOver);
    expect(tags).toEqual(['r2', 'r3', 'r4'].map((name) => expect.objectContaining({ campaignId: id, recipientEmail: `${name}@example.com`, attempt: 1 })));
    expect(new Set(tags.map((tag) => tag?.run)).size).toBe(1);
    await flushAll(first);

    // The application is killed here and starts again over what was stored.
    const second = await pageHarness({ notes });
    second.runner.getState().updateSettings({ ...second.runner.getState().settings, concurrentSends: 3 });
    second.controller.attach()();
    await vi.waitFor(() => expect(second.campaign(id)?.status).toBe('paused'));
    await vi.waitFor(() => expect(second.report(id)?.records.filter((record) => record.lastError?.type === 'unconfirmed')).toHaveLength(2));
    const inDoubt = second.report(id).records.filter((record) => record.status === 'failed');
    expect(inDoubt.map((record) => [record.recipientEmail, record.lastError?.message, record.attemptHistory.at(-1)?.status])).toEqual([
      ['r2@example.com', HANDED_OVER_BEFORE_STOP, 'failed'],
      ['r3@example.com', HANDED_OVER_BEFORE_STOP, 'failed'],
    ]);

    await second.controller.requestStart(id);
    expect(second.sending.acceptedTo()).toEqual(['r4@example.com', 'r5@example.com', 'r6@example.com']);
    expect(statuses(second, id)).toEqual([
      ['r1@example.com', 'sent', null],
      ['r2@example.com', 'failed', 'unconfirmed'],
      ['r3@example.com', 'failed', 'unconfirmed'],
      ['r4@example.com', 'sent', null],
      ['r5@example.com', 'sent', null],
      ['r6@example.com', 'sent', null],
    ]);
    // The notes of both runs are gone once the last run's records are stored.
    await vi.waitFor(() => expect(notes.of(id)).toEqual([]));
  });

  it('a failure the server answered after the hand-over stands, and a send retried later is judged by its own attempt', async () => {
    const notes = new MemoryNotes();
    const first = await pageHarness({ notes });
    const id = first.controller.create(pageCampaign(SIX.slice(0, 2)));
    noteHandOvers(first, notes);
    first.sending.fail('a', 'provider', '451 4.3.0 Try again later', 'r1@example.com');
    await first.controller.requestStart(id);
    expect(statuses(first, id)).toEqual([
      ['r1@example.com', 'failed', 'smtp'],
      ['r2@example.com', 'sent', null],
    ]);
    await flushAll(first);
    // A crash right after the run: its notes were not forgotten yet.
    notes.handOver({ campaignId: id, run: 'old-run', recordId: first.report(id).records[0].id, recipientEmail: 'r1@example.com', attempt: 1 });

    const second = await pageHarness({ notes });
    await second.controller.requestStart(id);
    // The refusal was answered, so the resume sends it again as a failure with attempts left.
    expect(second.sending.acceptedTo()).toEqual(['r1@example.com']);
    expect(statuses(second, id)).toEqual([
      ['r1@example.com', 'sent', null],
      ['r2@example.com', 'sent', null],
    ]);
  });
});

describe('a retry stopped while its message was being handed over', () => {
  it('is in doubt after a restart, and the resume does not send it again', async () => {
    const notes = new MemoryNotes();
    const first = await pageHarness({ notes });
    const id = first.controller.create(pageCampaign(SIX.slice(0, 2)));
    first.sending.fail('a', 'provider', '451 4.3.0 Try again later', 'r1@example.com');
    await first.controller.requestStart(id);
    expect(statuses(first, id)[0]).toEqual(['r1@example.com', 'failed', 'smtp']);
    await flushAll(first);

    first.sending.clearRules();
    noteHandOvers(first, notes);
    first.sending.hold();
    void first.controller.retryRecord(id, first.report(id).records[0]);
    await vi.waitFor(() => expect(first.sending.waiting).toBe(1));
    expect(first.sending.waitingRequests()[0].handOver).toMatchObject({ campaignId: id, recipientEmail: 'r1@example.com', attempt: 2 });

    // Killed while the server holds the message unanswered.
    const second = await pageHarness({ notes });
    await second.controller.requestStart(id);
    expect(second.sending.calls).toEqual([]);
    expect(statuses(second, id)).toEqual([
      ['r1@example.com', 'failed', 'unconfirmed'],
      ['r2@example.com', 'sent', null],
    ]);
  });
});

describe('a run whose sends cannot be recorded', () => {
  it('stops before a message whose hand-over cannot be noted, which stays unsent, and says the disk is full', async () => {
    const h = await pageHarness();
    const id = h.controller.create(pageCampaign(SIX.slice(0, 3)));
    h.sending.fail('a', 'network', NOT_HANDED_OVER, 'r2@example.com');
    await h.controller.requestStart(id);

    expect(h.sending.acceptedTo()).toEqual(['r1@example.com']);
    expect(h.campaign(id)?.status).toBe('paused');
    expect(h.runner.getState().jobs[id]).toMatchObject({ status: 'paused', pauseReason: 'storage' });
    // Titled as the pause it is, not as a start that was refused.
    expect(h.notice()).toMatchObject({ kind: 'cannot-start', paused: true });
    const notice = h.notice();
    expect(notice && 'message' in notice ? notice.message : '').toContain('the disk that holds /home/ann/.local/share/velmora/accepted-sends is full');
    const r2 = h.report(id).records[1];
    expect([r2.status, r2.attempts, r2.attemptHistory.length]).toEqual(['queued', 0, 0]);

    // Space is back: the resume sends the two that were never sent, once each.
    h.sending.clearRules();
    h.controller.dismissNotice();
    await h.controller.requestStart(id);
    expect(h.sending.acceptedTo()).toEqual(['r1@example.com', 'r2@example.com', 'r3@example.com']);
    expect(h.campaign(id)?.status).toBe('completed');
  });

  it('pauses once an accepted send can be neither noted nor stored in the report', async () => {
    const notes = new MemoryNotes();
    const h = await pageHarness({ notes });
    const id = h.controller.create(pageCampaign(SIX));
    // The preparation is stored; then the disk fills.
    h.sending.hold();
    void h.controller.requestStart(id);
    await vi.waitFor(() => expect(h.sending.waiting).toBe(1));
    await h.reports.persist.flush();
    notes.failRecords = DISK_FULL;
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    vi.spyOn(IDBObjectStore.prototype, 'put').mockImplementation(() => {
      throw new DOMException('The disk is full.', 'QuotaExceededError');
    });
    h.sending.release();
    await vi.waitFor(() => expect(h.controller.isRunning(id)).toBe(false));

    expect(h.sending.acceptedTo().length).toBeLessThanOrEqual(2);
    expect(h.campaign(id)?.status).toBe('paused');
    expect(h.runner.getState().jobs[id]).toMatchObject({ status: 'paused', pauseReason: 'storage' });
    const notice = h.notice();
    expect(notice && 'message' in notice ? notice.message : '').toContain('could not record its sends');
  });
});
