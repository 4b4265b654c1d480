// Sends whose outcome is uncertain, senders that stop answering, records that cannot account for
// the audience, and a quit during a run: nobody gets a message twice without the user choosing it.

import { describe, expect, it } from 'vitest';
import type { DeliveryRecord, DeliveryStatus } from '../../delivery/deliveryTypes';
import { CampaignOrchestrator, pauseAllCampaignRuns } from './campaignOrchestrator';
import { PAUSE_MESSAGES } from './orchestratorTypes';
import { audience, FakePdfService, harness, request, ScriptedSending, sender, type FakeClock } from '../../testing/orchestratorHarness';

const A = sender('a');
const B = sender('b');
const MAY = 'No reply after the end of the message data: the message may have been delivered.';

function statuses(records: readonly DeliveryRecord[]): DeliveryStatus[] {
  return records.map((record) => record.status);
}

async function until(condition: () => boolean): Promise<void> {
  for (let turn = 0; turn < 200 && !condition(); turn += 1) await new Promise((resolve) => setTimeout(resolve, 0));
  expect(condition()).toBe(true);
}

describe('an unconfirmed hand-over', () => {
  it.each([
    { name: 'keeps a message that says so', message: MAY, recorded: MAY },
    { name: 'gets the warning when its message lacks it', message: 'Connection lost after the final dot.', recorded: 'Connection lost after the final dot. The message may have been delivered.' },
  ])('is never failed over, and $name', async ({ message, recorded }) => {
    const { orchestrator, sending } = harness();
    sending.fail('a', 'unconfirmed', message, 'r1@example.com');
    const failures: unknown[] = [];
    const result = await orchestrator.executeCampaign(
      request({ contacts: audience(2), senderPool: [B], concurrentSends: 1, onDeliveryAttemptFailed: (failure) => void failures.push([failure.errorType, failure.message]) }),
    );
    expect(sending.sendersOf('r1@example.com')).toEqual(['a']);
    const [record] = orchestrator.getCampaignDeliveries('campaign-1');
    expect(record).toMatchObject({ status: 'failed', attempts: 1, lastError: { type: 'unconfirmed', message: recorded } });
    expect(record.attemptHistory.map((attempt) => [attempt.status, attempt.errorType])).toEqual([['failed', 'unconfirmed']]);
    expect(failures).toEqual([['unconfirmed', recorded]]);
    expect(result).toMatchObject({ status: 'partially-sent', sentRecipients: 1, failedRecipients: 1 });
  });

  it('is not sent again by a resume, but a deliberate retry sends it once', async () => {
    const { orchestrator, sending } = harness();
    sending.fail('a', 'unconfirmed', MAY, 'r1@example.com');
    await orchestrator.executeCampaign(request({ contacts: audience(2), sendDelayMs: 0 }));
    const stored = orchestrator.getCampaignDeliveries('campaign-1');

    const resumed = harness();
    const result = await resumed.orchestrator.executeCampaign(request({ contacts: audience(2), resumeRecords: stored }));
    expect(resumed.sending.calls).toEqual([]);
    expect(result.status).toBe('failed');
    expect(statuses(resumed.orchestrator.getCampaignDeliveries('campaign-1'))).toEqual(['failed', 'sent']);

    const retry = await resumed.orchestrator.retryDelivery({ record: stored[0], sender: A });
    expect(retry).toMatchObject({ success: true, record: { status: 'sent', attempts: 2 } });
    expect(resumed.sending.calls.map((call) => call.to)).toEqual(['r1@example.com']);
  });
});

describe('a sender that stops answering', () => {
  it('rests after two unanswered sends in a row; failover takes the rest', async () => {
    const { orchestrator, sending } = harness();
    sending.fail('a', 'network', 'Connection timed out');
    const result = await orchestrator.executeCampaign(request({ contacts: audience(5), senderPool: [B], concurrentSends: 1 }));
    expect(audience(5).map((entry) => sending.sendersOf(entry.email))).toEqual([['a', 'b'], ['a', 'b'], ['b'], ['b'], ['b']]);
    expect(result).toMatchObject({ status: 'sent', sentRecipients: 5 });
  });

  it('an answer from its server in between starts the count again', async () => {
    const { orchestrator, sending } = harness();
    sending.fail('a', 'recipient', '550 unknown', 'r2@example.com').fail('a', 'network', 'Connection timed out');
    await orchestrator.executeCampaign(request({ contacts: audience(4), senderPool: [B], concurrentSends: 1, rotationStrategy: 'fill-one-first' }));
    // r1: a times out; r2: a answers (refused); r3: a times out; r4: a times out again and rests.
    expect(audience(4).map((entry) => sending.sendersOf(entry.email))).toEqual([['a', 'b'], ['a'], ['a', 'b'], ['a', 'b']]);
    const fifth = harness();
    fifth.sending.fail('a', 'network', 'Connection timed out');
    await fifth.orchestrator.executeCampaign(request({ contacts: audience(3), senderPool: [B], concurrentSends: 1, rotationStrategy: 'fill-one-first' }));
    expect(audience(3).map((entry) => fifth.sending.sendersOf(entry.email))).toEqual([['a', 'b'], ['a', 'b'], ['b']]);
  });

  it.each([
    { name: 'in batches', sendDelayMs: 1000 },
    { name: 'at no delay', sendDelayMs: 0 },
  ])('stays in the run $name while sends it drops are answered around (a flaky server, not a gone one)', async ({ sendDelayMs }) => {
    const { orchestrator, sending } = harness();
    // Two hand-overs cut off after the message, and two connections dropped mid-dialogue, among
    // ten sends going on at once, while the server answers the others.
    for (const [to, type] of [
      ['r2', 'unconfirmed'],
      ['r3', 'unconfirmed'],
      ['r5', 'network'],
      ['r6', 'network'],
      ['r12', 'unconfirmed'],
      ['r13', 'unconfirmed'],
    ] as const) {
      sending.fail('a', type, type === 'unconfirmed' ? MAY : 'Connection reset by peer', `${to}@example.com`);
    }
    const result = await orchestrator.executeCampaign(request({ contacts: audience(20), concurrentSends: 10, sendDelayMs }));
    expect(result).toMatchObject({ status: 'partially-sent', sentRecipients: 14, failedRecipients: 6 });
    expect(result.pauseReason).toBeUndefined();
    expect(sending.calls).toHaveLength(20);
  });

  it.each([
    { name: 'without failover', pool: [B], failover: false, down: ['a', 'b'] },
    { name: 'with no other sender left', pool: [], failover: true, down: ['a'] },
  ])('pauses the run $name, naming the sender', async ({ pool, failover, down }) => {
    const { orchestrator, sending } = harness();
    for (const id of down) sending.fail(id, 'network', 'Connection timed out');
    const result = await orchestrator.executeCampaign(request({ contacts: audience(6), senderPool: pool, failoverEnabled: failover, concurrentSends: 1 }));
    expect(sending.calls).toHaveLength(down.length * 2);
    expect(result).toMatchObject({ status: 'cancelled', pauseReason: 'network', sentRecipients: 0 });
    expect(result.pauseMessage).toContain(down.map((id) => `${id}@senders.test`).join(', '));
    expect(result.pauseMessage).toContain('did not answer 2 sends in a row');
    const records = orchestrator.getCampaignDeliveries('campaign-1');
    expect(records.filter((record) => record.status === 'failed').every((record) => record.lastError?.type === 'network')).toBe(true);
    expect(statuses(records).filter((status) => status === 'queued')).toHaveLength(6 - down.length * 2);
  });
});

describe('a resume whose records cannot account for the audience', () => {
  async function storedRun(count: number, keep: number): Promise<DeliveryRecord[]> {
    const { orchestrator } = harness();
    orchestrator.cancelCampaign('campaign-1');
    await orchestrator.executeCampaign(request({ contacts: audience(count), concurrentSends: 2 }));
    const { orchestrator: first } = harness();
    await first.executeCampaign(request({ contacts: audience(count), concurrentSends: 2, onDeliverySent: () => first.cancelCampaign('campaign-1') }));
    return first.getCampaignDeliveries('campaign-1').slice(0, keep);
  }

  it('stops before any send and names how many recipients are in doubt', async () => {
    const stored = await storedRun(6, 4);
    expect(statuses(stored)).toEqual(['sent', 'sent', 'queued', 'queued']);
    const { orchestrator, sending } = harness();
    const saved: DeliveryRecord[][] = [];
    const result = await orchestrator.executeCampaign(request({ contacts: audience(6), resumeRecords: stored, onProgress: (records) => void saved.push([...records]) }));
    expect(sending.calls).toEqual([]);
    expect(result).toMatchObject({ status: 'cancelled', pauseReason: 'report-incomplete', unaccountedRecipients: 2, sentRecipients: 0 });
    expect(result.pauseMessage).toContain('cannot account for 2 recipients of 6');
    expect(saved).toEqual([]);
    // Whoever saves the run's records saves the stored ones unchanged.
    expect(orchestrator.getCampaignDeliveries('campaign-1').map((record) => [record.id, record.status])).toEqual(stored.map((record) => [record.id, record.status]));
  });

  it('sends to the unaccounted recipients when the user chose so, everyone else as stored', async () => {
    const stored = await storedRun(6, 4);
    const { orchestrator, sending } = harness();
    const result = await orchestrator.executeCampaign(request({ contacts: audience(6), resumeRecords: stored, unaccountedRecipients: 'send', concurrentSends: 3 }));
    expect(sending.calls.map((call) => call.to)).toEqual(['r3@example.com', 'r4@example.com', 'r5@example.com', 'r6@example.com']);
    expect(result).toMatchObject({ status: 'sent', sentRecipients: 4 });
    const records = orchestrator.getCampaignDeliveries('campaign-1');
    expect(records.map((record) => record.recipientEmail)).toEqual(audience(6).map((entry) => entry.email));
    expect(records.slice(0, 4).map((record) => record.id)).toEqual(stored.map((record) => record.id));
    expect(records[5].renderedSubject).toBe('Hello Ann');
  });

  it('a lost report of a campaign that sent before stops the same way; "send" prepares everyone', async () => {
    const { orchestrator, sending } = harness();
    const stopped = await orchestrator.executeCampaign(request({ contacts: audience(3), resumeRecords: [], reportExpected: true }));
    expect(stopped).toMatchObject({ status: 'cancelled', pauseReason: 'report-incomplete', unaccountedRecipients: 3 });
    expect(sending.calls).toEqual([]);
    const sent = await orchestrator.executeCampaign(request({ contacts: audience(3), resumeRecords: [], reportExpected: true, unaccountedRecipients: 'send' }));
    expect(sent).toMatchObject({ status: 'sent', sentRecipients: 3 });
  });

  it('recipients left out of the audience since (no longer active) are not in doubt', async () => {
    const stored = await storedRun(3, 2);
    const contacts = audience(3).map((entry, index) => (index === 2 ? { ...entry, status: 'unsubscribed' as const } : entry));
    const { orchestrator, sending } = harness();
    const result = await orchestrator.executeCampaign(request({ contacts, resumeRecords: stored }));
    expect(result.pauseReason).toBeUndefined();
    expect(sending.calls.map((call) => call.to)).toEqual([]);
  });
});

describe('pausing every run before the application quits', () => {
  it('lets the batch in flight settle and hands its records over before it settles', async () => {
    const { orchestrator, sending } = harness();
    sending.hold();
    let saved: readonly DeliveryRecord[] = [];
    const run = orchestrator.executeCampaign(request({ contacts: audience(7), concurrentSends: 3, onProgress: (records) => void (saved = records) }));
    await until(() => sending.waiting === 3);
    let settled = false;
    const quit = pauseAllCampaignRuns().then(() => (settled = true));
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(settled).toBe(false);
    sending.release();
    await quit;
    expect(statuses(saved)).toEqual(['sent', 'sent', 'sent', 'queued', 'queued', 'queued', 'queued']);
    expect(await run).toMatchObject({ status: 'cancelled', pauseReason: 'user', pauseMessage: PAUSE_MESSAGES.userBeforeBatch, sentRecipients: 3 });
    expect(sending.calls).toHaveLength(3);
  });

  it('cuts the wait between batches short', async () => {
    const clock: FakeClock = Object.assign(Object.create(null), {
      sleeps: [] as number[],
      now: () => new Date('2025-03-01T10:00:00.000Z'),
      sleep: () => new Promise<void>(() => undefined),
    });
    const sending = new ScriptedSending();
    const orchestrator = new CampaignOrchestrator({ services: { sending, pdf: new FakePdfService(), clock } });
    let batches = 0;
    const run = orchestrator.executeCampaign(request({ contacts: audience(4), concurrentSends: 2, sendDelayMs: 60_000, onProgress: () => void (batches += 1) }));
    await until(() => batches === 2);
    await pauseAllCampaignRuns();
    expect(await run).toMatchObject({ status: 'cancelled', pauseReason: 'user', sentRecipients: 2 });
    expect(sending.calls).toHaveLength(2);
  });
});
