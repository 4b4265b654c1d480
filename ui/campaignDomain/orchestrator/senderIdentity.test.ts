import { describe, expect, it } from 'vitest';
import { harness, request, sender, audience } from '../../testing/orchestratorHarness';
import type { RenderTemplate } from '../renderer/messageRenderer';

const A = sender('a', { name: 'Ava Reed', signature: 'Ava Reed\nNorthwind' });
const B = sender('b', { name: 'Ben Cole', signature: 'Ben Cole\nNorthwind' });

// Every sender-dependent piece of a message: From name, sender merge fields, footer and signature.
const template: RenderTemplate = {
  subject: 'Hello {{firstName}} from {{senderName}}',
  plainTextContent: 'Hi {{firstName}}, write to {{senderEmail}}.',
  htmlContent: '<p>Hi {{firstName}}, write to {{senderEmail}}.</p>',
  includeComplianceFooter: true,
  businessName: 'Northwind',
  appendSenderSignature: true,
};

describe('sender identity of pool messages', () => {
  it('gives each message the identity of the sender that sent it, in rotation and after a failover', async () => {
    const { orchestrator, sending } = harness();
    sending.fail('a', 'network', 'connection refused', 'r3@example.com');
    const result = await orchestrator.executeCampaign(
      request({ contacts: audience(4), template, sender: A, senderPool: [B], rotationStrategy: 'round-robin', concurrentSends: 1 }),
    );
    expect(result.status).toBe('sent');
    // r1 A, r2 B, r3 A fails over to B, r4 A.
    expect(sending.calls.map((call) => [call.to, call.sender, call.accepted])).toEqual([
      ['r1@example.com', 'a', true],
      ['r2@example.com', 'b', true],
      ['r3@example.com', 'a', false],
      ['r3@example.com', 'b', true],
      ['r4@example.com', 'a', true],
    ]);
    for (const { request: sent } of sending.calls) {
      const own = sent.account.id === 'a' ? A : B;
      const other = sent.account.id === 'a' ? B : A;
      expect(sent.fromName).toBe(own.name);
      expect(sent.fromEmail).toBe(own.email);
      expect(sent.subject).toBe(`Hello Ann from ${own.name}`);
      for (const body of [sent.plainText, sent.html ?? '']) {
        expect(body).toContain(own.email);
        expect(body).toContain(own.name);
        expect(body).not.toContain(other.email);
        expect(body).not.toContain(other.name);
      }
    }
    // The records keep what was sent.
    const records = orchestrator.getCampaignDeliveries('campaign-1');
    expect(records.map((record) => [record.senderEmail, record.renderedSenderName])).toEqual([
      [A.email, 'Ava Reed'],
      [B.email, 'Ben Cole'],
      [B.email, 'Ben Cole'],
      [A.email, 'Ava Reed'],
    ]);
    expect(records[2].renderedPlainText).toContain('Ben Cole\nNorthwind');
  });

  it('keeps the pool of display names, drawn for the sender that sends', async () => {
    const { orchestrator, sending } = harness();
    await orchestrator.executeCampaign(
      request({ contacts: audience(2), template: { ...template, senderDisplayNames: ['{{senderEmail}} desk'] }, sender: A, senderPool: [B] }),
    );
    expect(sending.calls.map((call) => call.request.fromName)).toEqual([`${A.email} desk`, `${B.email} desk`]);
  });

  it('resumes a record rendered for another sender with the identity of the sender used now', async () => {
    const first = harness();
    first.sending.fail('a', 'network', 'down');
    first.sending.fail('b', 'network', 'down');
    await first.orchestrator.executeCampaign(request({ contacts: audience(1), template, sender: A, senderPool: [B], maxAttempts: 5 }));
    const stored = first.orchestrator.getCampaignDeliveries('campaign-1');
    expect(stored[0].status).toBe('failed');
    expect(stored[0].senderEmail).toBe(B.email);
    expect(stored[0].renderedSenderName).toBe('Ben Cole');

    // Only A is ready now: the resumed message is rendered again for A.
    const second = harness();
    second.sending.notReady.add('b');
    await second.orchestrator.executeCampaign(request({ contacts: audience(1), template, sender: A, senderPool: [B], resumeRecords: stored }));
    expect(second.sending.calls.map((call) => [call.sender, call.request.fromName, call.accepted])).toEqual([['a', 'Ava Reed', true]]);
    expect(second.sending.calls[0].request.plainText).toContain('Ava Reed\nNorthwind');

    // A contact that is gone cannot be personalised for another sender: that attempt fails.
    const third = harness();
    third.sending.notReady.add('b');
    const result = await third.orchestrator.executeCampaign(request({ contacts: [], template, sender: A, senderPool: [B], resumeRecords: stored }));
    expect(third.sending.calls).toEqual([]);
    expect(result.summary.failed).toBe(1);
    expect(third.orchestrator.getCampaignDeliveries('campaign-1')[0].lastError?.message).toBe(
      `The message could not be personalised for ${A.email}: the recipient's contact is no longer available.`,
    );
  });

  it('retries a record rendered for another sender with the retrying sender\'s identity when given the template', async () => {
    const first = harness();
    first.sending.fail('b', 'network', 'down');
    first.sending.fail('a', 'network', 'down');
    await first.orchestrator.executeCampaign(request({ contacts: audience(2), template, sender: A, senderPool: [B], failoverEnabled: false, maxAttempts: 3 }));
    const failed = first.orchestrator.getCampaignDeliveries('campaign-1')[1];
    expect([failed.status, failed.senderEmail, failed.renderedSenderName]).toEqual(['failed', B.email, 'Ben Cole']);

    const { orchestrator, sending } = harness();
    const result = await orchestrator.retryDelivery({ record: failed, sender: A, template, contacts: audience(2) });
    expect(result.success).toBe(true);
    expect(sending.calls[0].request.fromName).toBe('Ava Reed');
    expect(sending.calls[0].request.plainText).toContain('Ava Reed\nNorthwind');
    expect(sending.calls[0].request.plainText).not.toContain(B.email);
    expect(result.record.renderedSenderName).toBe('Ava Reed');
  });
});
