// At no delay the batch size is a window: the next delivery starts as soon as one has ended, a
// delivery ends only once its callbacks have settled, and with the report store's waits a crash
// never repeats more sends than the batch size.

import { beforeEach, describe, expect, it } from 'vitest';
import type { SendEmailRequest, SendEmailResult, SenderAccount } from '../../senders';
import { createDeliveryReportsStore } from '../../delivery/deliveryReportsStore';
import { DELIVERY_REPORTS_STORAGE_KEY as KEY, type DeliveryRecord } from '../../delivery/deliveryTypes';
import { RunSaves } from '../../delivery/runSaves';
import type { AcceptedSendNotes } from '../../delivery/acceptedSends';
import { createIndexedDbStorage } from '../../platform/storage';
import { deferred, freshStorage } from '../../testing/storage';
import { CampaignOrchestrator } from './campaignOrchestrator';
import { FakeClock, FakePdfService, ScriptedSending, audience, harness, request, sender } from '../../testing/orchestratorHarness';
import type { OrchestratorSendingService } from './orchestratorTypes';

async function until(condition: () => boolean): Promise<void> {
  for (let turn = 0; turn < 400 && !condition(); turn += 1) await new Promise((resolve) => setTimeout(resolve, 0));
  expect(condition()).toBe(true);
}

beforeEach(() => freshStorage());

describe('at no delay', () => {
  it('the next delivery starts once one has ended with its callbacks, the others still going on', async () => {
    const { orchestrator, sending } = harness();
    const held = new Map<string, ReturnType<typeof deferred<void>>>();
    const run = orchestrator.executeCampaign(
      request({
        contacts: audience(5),
        concurrentSends: 3,
        onDeliverySent: (record) => {
          const gate = deferred<void>();
          held.set(record.recipientEmail, gate);
          return gate.promise;
        },
      }),
    );
    await until(() => held.size === 3);
    await new Promise((resolve) => setTimeout(resolve, 5));
    // Three sends accepted, their callbacks not settled: no fourth send.
    expect(sending.calls).toHaveLength(3);
    held.get('r2@example.com')!.resolve();
    await until(() => sending.calls.length === 4);
    await new Promise((resolve) => setTimeout(resolve, 5));
    expect(sending.calls).toHaveLength(4);
    for (const gate of held.values()) gate.resolve();
    await until(() => held.size === 5);
    for (const gate of held.values()) gate.resolve();
    expect(await run).toMatchObject({ status: 'sent', sentRecipients: 5 });
    expect(sending.acceptedTo()).toEqual(audience(5).map((contact) => contact.email));
  });

  it('a delivery that may have been delivered holds its place until the progress it reports has settled', async () => {
    const { orchestrator, sending } = harness();
    sending.fail('a', 'unconfirmed', 'Connection lost after the final dot.', 'r1@example.com');
    const saved = deferred<void>();
    let afterFailure = 0;
    sending.hold();
    const run = orchestrator.executeCampaign(
      request({
        contacts: audience(6),
        concurrentSends: 2,
        onProgress: (records) => {
          if (records[0].status !== 'failed') return undefined;
          afterFailure += 1;
          return afterFailure === 1 ? saved.promise : undefined;
        },
      }),
    );
    await until(() => sending.waiting === 2);
    sending.releaseOne();
    await until(() => afterFailure === 1);
    await new Promise((resolve) => setTimeout(resolve, 5));
    // The first delivery's place stays taken while its report is stored: no third send.
    expect(sending.waiting).toBe(1);
    expect(orchestrator.getCampaignDeliveries('campaign-1')[0].lastError?.type).toBe('unconfirmed');
    sending.releaseOne();
    await until(() => sending.calls.length === 2 && sending.waiting === 1);
    await new Promise((resolve) => setTimeout(resolve, 5));
    expect(sending.waiting).toBe(1);
    saved.resolve();
    await until(() => sending.waiting === 2);
    sending.release();
    expect(await run).toMatchObject({ status: 'partially-sent', sentRecipients: 5, failedRecipients: 1 });
  });

  it('with a delay the batches stay: the next starts once every delivery of the last has ended', async () => {
    const { orchestrator, sending, clock } = harness();
    const held: Array<ReturnType<typeof deferred<void>>> = [];
    const run = orchestrator.executeCampaign(
      request({
        contacts: audience(4),
        concurrentSends: 2,
        sendDelayMs: 10,
        onDeliverySent: () => {
          const gate = deferred<void>();
          held.push(gate);
          return gate.promise;
        },
      }),
    );
    await until(() => held.length === 2);
    held[0].resolve();
    await new Promise((resolve) => setTimeout(resolve, 5));
    expect(sending.calls).toHaveLength(2);
    held[1].resolve();
    await until(() => held.length === 4);
    held[2].resolve();
    held[3].resolve();
    expect(await run).toMatchObject({ status: 'sent', sentRecipients: 4 });
    expect(clock.sleeps).toEqual([10]);
  });
});

// Sends that a crash at this moment would make the resume send again: started and not known to
// have failed without reaching anyone, and not stored as sent or as possibly delivered.
describe('a crash at any moment of a run at no delay', () => {
  it.each([
    [1, 'stored records'],
    [3, 'stored records'],
    [10, 'stored records'],
    [1, 'notes'],
    [3, 'notes'],
    [10, 'notes'],
    [1, 'notes written in order'],
    [3, 'notes written in order'],
    [10, 'notes written in order'],
  ])('repeats at most the batch size of sends (%i, accepted sends kept by %s)', async (batchSize, keptBy) => {
    const database = createIndexedDbStorage({
      ownKey: KEY,
      legacy: 'move',
      texts: { open: 'open failed', read: 'read failed', write: 'write failed', remove: 'remove failed' },
    });
    // What the database holds, by record id, as of the last completed save; saves take a while.
    const stored = new Map<string, DeliveryRecord>();
    const commit = database.commitParts.bind(database);
    database.commitParts = async (key, batch) => {
      await new Promise((resolve) => setTimeout(resolve, 2));
      const derived = await commit(key, batch);
      for (const [name, text] of batch.put) {
        if (!/\/\d+$/.test(name)) continue;
        for (const record of JSON.parse(text) as DeliveryRecord[]) stored.set(record.id, record);
      }
      return derived;
    };
    const reports = createDeliveryReportsStore({ storage: database, chunkSize: 7 });
    await reports.persist.whenHydrated();
    // The core's notes, answered a moment after the call: written then, or (in order) written
    // before any later call is taken.
    const segments = new Map<string, string[]>();
    const inOrder = keptBy === 'notes written in order';
    const notes: AcceptedSendNotes = {
      inOrder,
      async record(_campaignId, run, segment, records) {
        const write = () => {
          const key = `${run}/${segment}`;
          segments.set(key, [...(segments.get(key) ?? []), ...records.map((record) => record.id)]);
        };
        if (inOrder) write();
        await new Promise((resolve) => setTimeout(resolve, 1));
        if (!inOrder) write();
      },
      read: async () => [],
      async forget(_campaignId, run, through) {
        for (const key of [...segments.keys()]) if (key.startsWith(`${run}/`) && Number(key.split('/')[1]) <= (through ?? Infinity)) segments.delete(key);
      },
    };
    const noted = () => new Set([...segments.values()].flat());
    const saving = new RunSaves(
      reports.persist,
      (record) => reports.getState().updateRecord('campaign-1', record),
      keptBy === 'stored records' ? undefined : { campaignId: 'campaign-1', notes },
    );

    // Every twelfth recipient's hand-over is unconfirmed, every seventh is refused.
    const scripted = new ScriptedSending();
    let started = 0;
    let refused = 0;
    let worst = 0;
    const repeatable = () => {
      const done = noted();
      for (const record of stored.values()) if (record.status === 'sent' || record.lastError?.type === 'unconfirmed') done.add(record.id);
      return started - refused - done.size;
    };
    const sending: OrchestratorSendingService = {
      checkReadiness: (account: SenderAccount) => scripted.checkReadiness(account),
      async send(message: SendEmailRequest): Promise<SendEmailResult> {
        started += 1;
        worst = Math.max(worst, repeatable());
        await new Promise((resolve) => setTimeout(resolve, (started * 7) % 3));
        const index = Number(/r(\d+)@/.exec(message.toEmail)![1]);
        if (index % 12 === 0) return { success: false, errorType: 'unconfirmed', message: 'No reply after the final dot.' };
        if (index % 7 === 0) {
          refused += 1;
          return { success: false, errorType: 'recipient', message: 'Mailbox unavailable.' };
        }
        return { success: true, message: 'queued' };
      },
    };
    const orchestrator = new CampaignOrchestrator({ services: { sending, pdf: new FakePdfService(), clock: new FakeClock() } });
    const contacts = audience(60);
    const result = await orchestrator.executeCampaign(
      request({
        contacts,
        sender: sender('a', { dailyLimit: 1000 }),
        concurrentSends: batchSize,
        failoverEnabled: false,
        onDeliverySent: (record) => saving.accepted(record),
        onDeliveryAttemptFailed: (failure) => saving.failed(failure),
        onProgress: (records, summary) => {
          reports.getState().saveReport('campaign-1', records, summary);
          return saving.progressSaved(records);
        },
      }),
    );
    const unconfirmed = contacts.filter((_, index) => (index + 1) % 12 === 0).length;
    expect(result).toMatchObject({ sentRecipients: 60 - unconfirmed - refused, failedRecipients: unconfirmed + refused });
    expect(worst).toBeGreaterThan(0);
    expect(worst).toBeLessThanOrEqual(batchSize);
    await reports.persist.flush();
    expect(repeatable()).toBe(0);
    // Once the last save is stored, every note is forgotten.
    await new Promise((resolve) => setTimeout(resolve, 5));
    expect(noted().size).toBe(0);
  });
});
