import { describe, expect, it } from 'vitest';
import type { SenderAccount } from '../../senders';
import { changeRecord } from '../../delivery/deliveryRecords';
import type { DeliveryRecord, DeliveryStatus } from '../../delivery/deliveryTypes';
import { CampaignOrchestrator } from './campaignOrchestrator';
import { PAUSE_MESSAGES, type ExecutionRequest } from './orchestratorTypes';
import { audience, contact, harness, request, sender, type ScriptedSending } from '../../testing/orchestratorHarness';

const A = sender('a');
const B = sender('b');
const C = sender('c');

function statuses(records: readonly DeliveryRecord[]): DeliveryStatus[] {
  return records.map((record) => record.status);
}

function expectNoDuplicates(sending: ScriptedSending): void {
  const accepted = sending.acceptedTo();
  expect(new Set(accepted).size).toBe(accepted.length);
}

describe('prepareCampaign', () => {
  it('makes one queued record per eligible recipient with its rendered message and the primary sender', () => {
    const { orchestrator } = harness();
    const result = orchestrator.prepareCampaign(
      request({ contacts: [contact('Ann@Example.com'), contact(' ann@example.com '), contact('x@example.com', { status: 'bounced' }), contact('bo@example.com', { firstName: 'Bo' })] }),
    );
    expect(result.status).toBe('prepared');
    expect([result.totalRecipients, result.preparedRecipients, result.skippedRecipients, result.failedRecipients]).toEqual([2, 2, 0, 0]);
    expect(result.deliveries.map((delivery) => [delivery.recipientEmail, delivery.subject])).toEqual([
      ['ann@example.com', 'Hello Ann'],
      ['bo@example.com', 'Hello Bo'],
    ]);
    const records = orchestrator.getCampaignDeliveries('campaign-1');
    expect(statuses(records)).toEqual(['queued', 'queued']);
    expect(records.map((record) => [record.renderedSubject, record.senderAccountId, record.attempts, record.maxAttempts])).toEqual([
      ['Hello Ann', 'a', 0, 3],
      ['Hello Bo', 'a', 0, 3],
    ]);
    expect(result.queueItem).toMatchObject({ status: 'queued', totalRecipients: 2, processedRecipients: 2, failedRecipients: 0 });
    expect(result.summary.queued).toBe(2);
  });

  it('records a rendering failure on its record and goes on; all failing is "failed"', () => {
    const { sending, pdf, clock } = harness();
    let calls = 0;
    const render = () => {
      calls += 1;
      if (calls === 2) throw new Error('Template broke.');
      throw 'no message';
    };
    const orchestrator = new CampaignOrchestrator({ services: { sending, pdf, clock, render } });
    const result = orchestrator.prepareCampaign(request());
    expect(result.status).toBe('failed');
    expect(result.failedRecipients).toBe(3);
    expect(orchestrator.getCampaignDeliveries('campaign-1').map((record) => [record.status, record.lastError?.type, record.lastError?.message])).toEqual([
      ['failed', 'rendering', 'Unknown template rendering error.'],
      ['failed', 'rendering', 'Template broke.'],
      ['failed', 'rendering', 'Unknown template rendering error.'],
    ]);
  });

  it('skips a recipient with unresolved tags only when asked to', () => {
    const template = { subject: 'Hi {{firstName}} {{missingField}}', plainTextContent: 'Body' };
    const contacts = [contact('ann@example.com')];
    const off = harness().orchestrator.prepareCampaign(request({ template, contacts }));
    expect(off.status).toBe('prepared');
    expect(off.deliveries[0].unresolvedTags).toEqual(['{{missingField}}']);

    const { orchestrator } = harness();
    const on = orchestrator.prepareCampaign(request({ template, contacts: [...contacts, contact('bo@example.com')], failOnUnresolvedTags: true }));
    expect(on.status).toBe('failed');
    expect(on.skippedRecipients).toBe(2);
    expect(orchestrator.getCampaignDeliveries('campaign-1')[0]).toMatchObject({ status: 'skipped', lastError: { message: 'Unresolved merge tags: {{missingField}}' } });
  });

  it('an audience without eligible recipients prepares nothing and the run then fails', async () => {
    const { orchestrator, sending } = harness();
    const result = await orchestrator.executeCampaign(request({ contacts: [contact('x@nodot')] }));
    expect(result.preparation.status).toBe('prepared');
    expect(result.status).toBe('failed');
    expect(result.sentRecipients).toBe(0);
    expect(orchestrator.getQueueManager().getItem('campaign-1')?.status).toBe('failed');
    expect(sending.calls).toEqual([]);
  });

  it.each([
    [0, 1],
    [2.9, 2],
    [undefined, 3],
  ])('maxAttempts %s is stored as %i', (maxAttempts, stored) => {
    const { orchestrator } = harness();
    orchestrator.prepareCampaign(request({ maxAttempts }));
    expect(orchestrator.getCampaignDeliveries('campaign-1').every((record) => record.maxAttempts === stored)).toBe(true);
  });

  it('starts the campaign afresh: earlier records are dropped and a cancellation is forgotten', async () => {
    const { orchestrator, sending } = harness();
    orchestrator.prepareCampaign(request({ contacts: audience(5) }));
    orchestrator.cancelCampaign('campaign-1');
    const result = await orchestrator.executeCampaign(request({ contacts: audience(2) }));
    expect(result.status).toBe('sent');
    expect(orchestrator.getCampaignDeliveries('campaign-1')).toHaveLength(2);
    expect(sending.calls).toHaveLength(2);
  });
});

describe('executeCampaign: pacing', () => {
  it.each([
    { name: 'waits the delay between batches, never after the last', sendDelayMs: 250, concurrentSends: 2, recipients: 5, sleeps: [250, 250], widest: 2 },
    { name: 'delay 0 waits nothing', sendDelayMs: 0, concurrentSends: 2, recipients: 5, sleeps: [], widest: 2 },
    { name: 'delay and batch size are held to their limits', sendDelayMs: 90_000, concurrentSends: 40, recipients: 25, sleeps: [60_000, 60_000], widest: 10 },
    { name: 'a batch size below 1 sends one at a time', sendDelayMs: 10.7, concurrentSends: 0, recipients: 3, sleeps: [10, 10], widest: 1 },
    { name: 'the defaults are one at a time with 1 s between', sendDelayMs: undefined, concurrentSends: undefined, recipients: 2, sleeps: [1000], widest: 1 },
  ])('$name', async ({ sendDelayMs, concurrentSends, recipients, sleeps, widest }) => {
    const { orchestrator, sending, clock } = harness();
    const result = await orchestrator.executeCampaign(request({ contacts: audience(recipients), sendDelayMs, concurrentSends, sender: sender('a', { dailyLimit: 1000 }) }));
    expect(result.status).toBe('sent');
    expect(result.sentRecipients).toBe(recipients);
    expect(clock.sleeps).toEqual(sleeps);
    expect(sending.maxInFlight).toBe(widest);
  });
});

interface RotationCase {
  name: string;
  strategy: ExecutionRequest['rotationStrategy'];
  pool: SenderAccount[];
  batch: number;
  recipients: number;
  failover?: boolean;
  script?: (sending: ScriptedSending) => void;
  // The senders tried for each recipient, in order.
  tried: string[][];
  statuses?: DeliveryStatus[];
}

const rotationCases: RotationCase[] = [
  {
    name: 'round-robin goes A, B, C and starts again at A',
    strategy: 'round-robin', pool: [A, B, C], batch: 3, recipients: 6,
    tried: [['a'], ['b'], ['c'], ['a'], ['b'], ['c']],
  },
  {
    name: 'round-robin with failover: A fails with a network error, B takes the recipient, the next starts at C',
    strategy: 'round-robin', pool: [A, B, C], batch: 1, recipients: 3,
    script: (s) => s.fail('a', 'network', 'Connection reset', 'r1@example.com'),
    tried: [['a', 'b'], ['c'], ['a']],
  },
  {
    name: 'round-robin without failover: the record fails at once and the next recipient is offered B',
    strategy: 'round-robin', pool: [A, B, C], batch: 1, recipients: 2, failover: false,
    script: (s) => s.fail('a', 'network', 'Connection reset'),
    tried: [['a'], ['b']], statuses: ['failed', 'sent'],
  },
  {
    name: 'highest-remaining: A with 5 and B with 3 left, ties go to the first in the pool',
    strategy: 'highest-remaining', pool: [sender('a', { dailyLimit: 5 }), sender('b', { dailyLimit: 3 })], batch: 3, recipients: 6,
    tried: [['a'], ['a'], ['a'], ['b'], ['a'], ['b']],
  },
  {
    name: 'fill-one-first: A takes its two, then B the rest',
    strategy: 'fill-one-first', pool: [sender('a', { dailyLimit: 12, sentToday: 10 }), sender('b', { dailyLimit: 10 })], batch: 1, recipients: 5,
    tried: [['a'], ['a'], ['b'], ['b'], ['b']],
  },
  {
    name: 'an authentication failure takes A out of the run; with failover B takes the recipient',
    strategy: 'round-robin', pool: [A, B], batch: 1, recipients: 3,
    script: (s) => s.fail('a', 'authentication', '535 5.7.8 Authentication failed'),
    tried: [['a', 'b'], ['b'], ['b']],
  },
  {
    name: 'a rate limit takes A out of the run',
    strategy: 'fill-one-first', pool: [A, B], batch: 2, recipients: 3,
    script: (s) => s.fail('a', 'rate-limit', '421 Too many messages'),
    tried: [['a', 'b'], ['a', 'b'], ['b']],
  },
  {
    name: 'a recipient failure tries no further sender',
    strategy: 'round-robin', pool: [A, B], batch: 1, recipients: 2,
    script: (s) => s.fail('a', 'recipient', '550 5.1.1 User unknown', 'r1@example.com'),
    tried: [['a'], ['b']], statuses: ['failed', 'sent'],
  },
  {
    name: 'a failure on every sender fails the record after one attempt each',
    strategy: 'round-robin', pool: [A, B, C], batch: 1, recipients: 1,
    script: (s) => s.fail('a', 'provider', 'boom').fail('b', 'network', 'boom').fail('c', undefined, 'boom'),
    tried: [['a', 'b', 'c']], statuses: ['failed'],
  },
];

describe('executeCampaign: rotation and failover', () => {
  it.each(rotationCases)('$name', async ({ strategy, pool, batch, recipients, failover, script, tried, statuses: expected }) => {
    const { orchestrator, sending } = harness();
    script?.(sending);
    const [primary, ...rest] = pool;
    await orchestrator.executeCampaign(request({ contacts: audience(recipients), sender: primary, senderPool: rest, rotationStrategy: strategy, concurrentSends: batch, failoverEnabled: failover }));
    expect(audience(recipients).map((entry) => sending.sendersOf(entry.email))).toEqual(tried);
    const records = orchestrator.getCampaignDeliveries('campaign-1');
    if (expected) expect(statuses(records)).toEqual(expected);
    // Every attempt is on the record, with the sender that made it.
    expect(records.map((record) => record.attemptHistory.map((attempt) => attempt.senderAccountId))).toEqual(tried);
    expectNoDuplicates(sending);
  });

  it('records each failed attempt with the mapped type and reports it with the service type', async () => {
    const { orchestrator, sending } = harness();
    sending.fail('a', 'provider', 'Server said no').throwFor('b', new Error('Socket closed'));
    const failures: unknown[] = [];
    const result = await orchestrator.executeCampaign(
      request({ contacts: audience(1), senderPool: [B, C], onDeliveryAttemptFailed: (failure) => void failures.push([failure.sender.id, failure.recipientEmail, failure.errorType, failure.message]) }),
    );
    expect(failures).toEqual([
      ['a', 'r1@example.com', 'provider', 'Server said no'],
      ['b', 'r1@example.com', undefined, 'Socket closed'],
    ]);
    const [record] = orchestrator.getCampaignDeliveries('campaign-1');
    expect(record.attemptHistory.map((attempt) => [attempt.status, attempt.errorType, attempt.errorMessage])).toEqual([
      ['failed', 'smtp', 'Server said no'],
      ['failed', 'smtp', 'Socket closed'],
      ['accepted', null, null],
    ]);
    expect(record).toMatchObject({ status: 'sent', senderAccountId: 'c', attempts: 3 });
    expect(result.status).toBe('sent');
  });

  it('keeps every accepted send of a batch when another send of it fails or throws', async () => {
    const { orchestrator, sending } = harness();
    sending.throwFor('b', 'weird');
    const sent: string[] = [];
    const result = await orchestrator.executeCampaign(
      request({ contacts: audience(3), senderPool: [B, C], concurrentSends: 3, failoverEnabled: false, onDeliverySent: (record) => void sent.push(record.recipientEmail) }),
    );
    expect(statuses(orchestrator.getCampaignDeliveries('campaign-1'))).toEqual(['sent', 'failed', 'sent']);
    expect(orchestrator.getCampaignDeliveries('campaign-1')[1].lastError?.message).toBe('An unknown provider delivery error occurred.');
    expect(sent).toEqual(['r1@example.com', 'r3@example.com']);
    expect(result).toMatchObject({ status: 'partially-sent', sentRecipients: 2, failedRecipients: 1 });
  });

  it('a failing callback after an accepted send neither fails the record nor sends it again', async () => {
    const { orchestrator, sending } = harness();
    const result = await orchestrator.executeCampaign(
      request({ contacts: audience(2), senderPool: [B], onDeliverySent: () => Promise.reject(new Error('store full')), onProgress: () => { throw new Error('disk'); } }),
    );
    expect(sending.calls.map((call) => call.sender)).toEqual(['a', 'b']);
    expect(result).toMatchObject({ status: 'sent', sentRecipients: 2 });
  });

  it('sends with the delivery content and the sender, without HTML when the message has none', async () => {
    const { orchestrator, sending } = harness();
    await orchestrator.executeCampaign(
      request({
        campaign: { id: 'campaign-1', attachments: [{ id: 'f1', name: 'a.txt', path: '/x/a.txt', size: 3, contentType: 'text/plain' }] },
        contacts: [contact('ann@example.com'), contact('bo@example.com')],
        template: { subject: 'S', plainTextContent: 'P', htmlContent: '   ' },
        sender: sender('a', { name: 'Sales' }),
      }),
    );
    expect(sending.calls[0].request).toMatchObject({
      fromName: 'Sales', fromEmail: 'a@senders.test', replyToEmail: 'a@senders.test', toName: 'Ann Lee', toEmail: 'ann@example.com', subject: 'S', plainText: 'P', html: undefined,
      attachments: [{ id: 'f1', path: '/x/a.txt' }],
    });
  });

  it('rejects a run without a ready sender before sending anything', async () => {
    const { orchestrator, sending } = harness();
    sending.notReady.add('a').add('b');
    await expect(orchestrator.executeCampaign(request({ senderPool: [B] }))).rejects.toThrow('Sender a is not ready.');
    expect(sending.calls).toEqual([]);
  });

  it('leaves senders that are not ready out of the pool', async () => {
    const { orchestrator, sending } = harness();
    sending.notReady.add('a');
    await orchestrator.executeCampaign(request({ senderPool: [B, C], concurrentSends: 3 }));
    expect(sending.calls.map((call) => call.sender)).toEqual(['b', 'c', 'b']);
  });
});

describe('executeCampaign: capacity and pauses', () => {
  it.each([
    { name: 'capacity runs out in the last batch: the rest stays queued and finalization pauses', recipients: 3, reason: 'user', message: PAUSE_MESSAGES.userFinalization, tail: ['sent', 'sent', 'queued'] },
    { name: 'capacity runs out before a batch: the run stops for the daily limit', recipients: 5, reason: 'daily-limit', message: PAUSE_MESSAGES.dailyLimit, tail: ['sent', 'sent', 'queued', 'queued', 'queued'] },
  ])('$name', async ({ recipients, reason, message, tail }) => {
    const { orchestrator, sending } = harness();
    const result = await orchestrator.executeCampaign(request({ contacts: audience(recipients), sender: sender('a', { dailyLimit: 1 }), senderPool: [sender('b', { dailyLimit: 9, sentToday: 8 })], concurrentSends: 3 }));
    expect(result).toMatchObject({ status: 'cancelled', pauseReason: reason, pauseMessage: message, sentRecipients: 2 });
    expect(statuses(orchestrator.getCampaignDeliveries('campaign-1'))).toEqual(tail);
    expect(sending.calls).toHaveLength(2);
    expect(orchestrator.getQueueManager().getItem('campaign-1')?.status).toBe('paused');
  });

  it.each([
    { name: 'authentication with the rule on pauses after the batch', type: 'authentication' as const, flags: { stopOnAuthenticationError: true }, reason: 'authentication', message: PAUSE_MESSAGES.authentication },
    { name: 'rate limit with the rule on pauses after the batch', type: 'rate-limit' as const, flags: { stopOnRateLimit: true }, reason: 'rate-limit', message: PAUSE_MESSAGES.rateLimit },
    { name: 'authentication with the rule off runs on until the next batch finds no sender', type: 'authentication' as const, flags: {}, reason: 'daily-limit', message: PAUSE_MESSAGES.dailyLimit },
    { name: 'the rule of the other failure type does not apply', type: 'rate-limit' as const, flags: { stopOnAuthenticationError: true }, reason: 'daily-limit', message: PAUSE_MESSAGES.dailyLimit },
  ])('$name', async ({ type, flags, reason, message }) => {
    const { orchestrator, sending } = harness();
    sending.fail('a', type, 'no').fail('b', type, 'no');
    const progress: DeliveryStatus[][] = [];
    const result = await orchestrator.executeCampaign(
      request({ contacts: audience(3), senderPool: [B], ...flags, onProgress: (records) => void progress.push(statuses(records)) }),
    );
    expect(result).toMatchObject({ status: 'cancelled', pauseReason: reason, pauseMessage: message, sentRecipients: 0, failedRecipients: 1 });
    expect(sending.sendersOf('r1@example.com')).toEqual(['a', 'b']);
    expect(sending.calls).toHaveLength(2);
    expect(orchestrator.getCampaignDeliveries('campaign-1')[0].lastError?.type).toBe(type);
    // After preparation, after the batch, at the pause.
    expect(progress).toEqual([
      ['queued', 'queued', 'queued'],
      ['failed', 'queued', 'queued'],
      ['failed', 'queued', 'queued'],
    ]);
  });

  it('does not pause while another sender is still available', async () => {
    const { orchestrator, sending } = harness();
    sending.fail('a', 'authentication', 'no');
    const result = await orchestrator.executeCampaign(request({ contacts: audience(2), senderPool: [B], failoverEnabled: false, stopOnAuthenticationError: true }));
    expect(result).toMatchObject({ status: 'partially-sent', sentRecipients: 1, failedRecipients: 1 });
    expect(sending.calls.map((call) => call.sender)).toEqual(['a', 'b']);
  });
});

describe('executeCampaign: pause, resume and persistence', () => {
  it('persists after preparation, after every batch and at the end', async () => {
    const { orchestrator } = harness();
    const saved: Array<[DeliveryStatus[], number]> = [];
    const result = await orchestrator.executeCampaign(
      request({ contacts: audience(3), concurrentSends: 2, onProgress: (records, summary) => void saved.push([statuses(records), summary.sent]) }),
    );
    expect(result.status).toBe('sent');
    expect(saved).toEqual([
      [['queued', 'queued', 'queued'], 0],
      [['sent', 'sent', 'queued'], 2],
      [['sent', 'sent', 'sent'], 3],
      [['sent', 'sent', 'sent'], 3],
    ]);
    expect(orchestrator.getQueueManager().getItem('campaign-1')).toMatchObject({ status: 'completed', progress: 100 });
  });

  it('a pause asked for right after preparation sends nothing', async () => {
    const { orchestrator, sending } = harness();
    let first = true;
    const result = await orchestrator.executeCampaign(
      request({
        onProgress: () => {
          if (first) orchestrator.cancelCampaign('campaign-1');
          first = false;
        },
      }),
    );
    expect(result).toMatchObject({ status: 'cancelled', pauseReason: 'user', pauseMessage: PAUSE_MESSAGES.userBeforeStart });
    expect(sending.calls).toEqual([]);
  });

  it('a pause in the middle of a batch lets the batch settle; the resume sends every other recipient exactly once', async () => {
    const { orchestrator, sending } = harness();
    let persisted: readonly DeliveryRecord[] = [];
    const onProgress = (records: readonly DeliveryRecord[]) => {
      persisted = records;
    };
    const contacts = audience(7);
    sending.hold();
    const run = orchestrator.executeCampaign(request({ contacts, senderPool: [B], concurrentSends: 3, onProgress }));
    await vi_waitFor(() => sending.waiting === 3);
    orchestrator.cancelCampaign('campaign-1');
    sending.release();
    const paused = await run;
    expect(paused).toMatchObject({ status: 'cancelled', pauseReason: 'user', pauseMessage: PAUSE_MESSAGES.userBeforeBatch, sentRecipients: 3 });
    expect(statuses(persisted)).toEqual(['sent', 'sent', 'sent', 'queued', 'queued', 'queued', 'queued']);

    const resumed = await orchestrator.executeCampaign(request({ contacts, senderPool: [B], concurrentSends: 3, onProgress, resumeRecords: persisted }));
    expect(resumed).toMatchObject({ status: 'sent', sentRecipients: 4 });
    expect(resumed.preparation).toMatchObject({ status: 'prepared', totalRecipients: 7, preparedRecipients: 4 });
    expect(sending.acceptedTo().sort()).toEqual(contacts.map((entry) => entry.email).sort());
    expectNoDuplicates(sending);
    expect(statuses(persisted).every((status) => status === 'sent')).toBe(true);
  });

  it('takes over stored records by status and sends only what is due, from the saved content', async () => {
    const { orchestrator, sending } = harness();
    orchestrator.prepareCampaign(request({ contacts: audience(7) }));
    const prepared = orchestrator.getCampaignDeliveries('campaign-1');
    const failure = { type: 'network', message: 'reset', occurredAt: '2025-03-01T09:00:00.000Z' };
    const stored = [
      changeRecord(prepared[0], { status: 'sent', attempts: 1 }),
      changeRecord(prepared[1], { status: 'failed', attempts: 2, failedAt: '2025-03-01T09:00:00.000Z', lastError: failure }),
      changeRecord(prepared[2], { status: 'failed', attempts: 3, lastError: failure }),
      changeRecord(prepared[3], { status: 'sending', attempts: 1, renderedSubject: 'Saved subject', renderedSenderName: '' }),
      changeRecord(prepared[4], { status: 'cancelled', lastError: failure }),
      changeRecord(prepared[5], { status: 'skipped' }),
      prepared[6],
    ];
    const fresh = harness();
    const result = await fresh.orchestrator.executeCampaign(request({ contacts: [], resumeRecords: stored, sender: sender('a', { name: 'Primary' }) }));
    expect(fresh.sending.calls.map((call) => call.to)).toEqual(['r2@example.com', 'r4@example.com', 'r5@example.com', 'r7@example.com']);
    const r4 = fresh.sending.calls[1].request;
    expect([r4.subject, r4.fromName]).toEqual(['Saved subject', 'Sender a']);
    expect(result.preparation).toMatchObject({ totalRecipients: 7, preparedRecipients: 4, failedRecipients: 1, skippedRecipients: 1 });
    expect(result).toMatchObject({ status: 'partially-sent', sentRecipients: 4, failedRecipients: 1, skippedRecipients: 1 });
    const records = fresh.orchestrator.getCampaignDeliveries('campaign-1');
    expect(statuses(records)).toEqual(['sent', 'sent', 'failed', 'sent', 'sent', 'skipped', 'sent']);
    expect(records[0]).toBe(stored[0]);
    expect(records[1].attempts).toBe(3);
    expect(sending.calls).toEqual([]);
  });

  it('a resume with nothing left to send fails without sending', async () => {
    const { orchestrator, sending } = harness();
    orchestrator.prepareCampaign(request({ contacts: audience(1) }));
    const [record] = orchestrator.getCampaignDeliveries('campaign-1');
    const result = await orchestrator.executeCampaign(request({ contacts: audience(1), resumeRecords: [changeRecord(record, { status: 'sent' })] }));
    expect(result).toMatchObject({ status: 'failed', sentRecipients: 0 });
    expect(result.preparation.status).toBe('failed');
    expect(sending.calls).toEqual([]);
  });
});

async function vi_waitFor(condition: () => boolean): Promise<void> {
  for (let turn = 0; turn < 100 && !condition(); turn += 1) await new Promise((resolve) => setTimeout(resolve, 0));
  expect(condition()).toBe(true);
}
