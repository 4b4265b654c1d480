import { describe, expect, it } from 'vitest';
import { changeRecord } from '../../delivery/deliveryRecords';
import type { DeliveryRecord } from '../../delivery/deliveryTypes';
import { audience, harness, request, sender } from '../../testing/orchestratorHarness';

const pdfTemplate = {
  subject: 'Your offer',
  plainTextContent: 'unused',
  htmlContent: '<p>Offer for {{firstName}}</p>',
  deliveryMode: 'pdf-attachment' as const,
  pdfEmailMessage: 'See the attached offer.',
  pdfFileName: 'Offer {{firstName}}',
};
const campaignFile = { id: 'f1', name: 'terms.txt', path: '/files/terms.txt', size: 5, contentType: 'text/plain' };

describe('PDF deliveries', () => {
  it('writes one PDF per attempt, attaches it last, sends no HTML and removes every PDF, also after failures', async () => {
    const { orchestrator, sending, pdf } = harness();
    sending.fail('a', 'network', 'reset', 'r1@example.com');
    const result = await orchestrator.executeCampaign(
      request({ campaign: { id: 'campaign-1', attachments: [campaignFile] }, template: pdfTemplate, contacts: audience(2), senderPool: [sender('b')], concurrentSends: 2 }),
    );
    expect(result.status).toBe('sent');
    expect(sending.calls).toHaveLength(3);
    for (const call of sending.calls) {
      expect(call.request.html).toBeUndefined();
      expect(call.request.attachments?.map((attachment) => attachment.contentType)).toEqual(['text/plain', 'application/pdf']);
    }
    expect(pdf.written.map((attachment) => attachment.name)).toEqual(['Offer Ann', 'Offer Ann', 'Offer Ann']);
    expect(new Set(sending.calls.map((call) => call.request.attachments?.[1].path)).size).toBe(3);
    expect(pdf.leftOver).toEqual([]);
  });

  it('a blank PDF HTML fails the attempt of the sender it was rendered for; another sender renders the message afresh', async () => {
    const { orchestrator, sending, pdf } = harness();
    // A stored record whose PDF HTML went missing.
    const source = harness();
    source.orchestrator.prepareCampaign(request({ template: pdfTemplate, contacts: audience(1) }));
    const stored = changeRecord(source.orchestrator.getCampaignDeliveries('campaign-1')[0], { renderedPdfHtml: '  ' });
    const result = await orchestrator.executeCampaign(request({ template: pdfTemplate, contacts: audience(1), resumeRecords: [stored], senderPool: [sender('b')] }));
    expect(sending.calls.map((call) => [call.sender, call.accepted])).toEqual([['b', true]]);
    expect(pdf.written.map((attachment) => attachment.name)).toEqual(['Offer Ann']);
    const [record] = orchestrator.getCampaignDeliveries('campaign-1');
    expect(record.attemptHistory.map((attempt) => [attempt.senderAccountId, attempt.errorType, attempt.errorMessage])).toEqual([
      ['a', 'smtp', 'The personalized PDF contains no rendered HTML.'],
      ['b', null, null],
    ]);
    expect(record.status).toBe('sent');
    expect(result.status).toBe('sent');
  });

  it('a blank PDF HTML fails every attempt of its own sender', async () => {
    const { orchestrator, sending } = harness();
    const source = harness();
    source.orchestrator.prepareCampaign(request({ template: pdfTemplate, contacts: audience(1) }));
    const stored = changeRecord(source.orchestrator.getCampaignDeliveries('campaign-1')[0], { renderedPdfHtml: '  ' });
    const result = await orchestrator.executeCampaign(request({ template: pdfTemplate, contacts: audience(1), resumeRecords: [stored] }));
    expect(sending.calls).toEqual([]);
    const [failed] = orchestrator.getCampaignDeliveries('campaign-1');
    expect(failed.lastError).toMatchObject({ type: 'smtp', message: 'The personalized PDF contains no rendered HTML.' });
    expect(failed.status).toBe('failed');
    expect(result.status).toBe('failed');
  });

  it('a failed PDF write is an ordinary failed attempt with its message', async () => {
    const { orchestrator, sending, pdf } = harness();
    pdf.failWith = 'Generated PDF exceeds the 20 MB Velmora per-file safety limit.';
    await orchestrator.executeCampaign(request({ template: pdfTemplate, contacts: audience(1), failoverEnabled: false }));
    expect(sending.calls).toEqual([]);
    expect(orchestrator.getCampaignDeliveries('campaign-1')[0].lastError).toMatchObject({ type: 'smtp', message: pdf.failWith });
  });
});

describe('retryDelivery', () => {
  function failedRecord(fields: Partial<Record<keyof DeliveryRecord, unknown>> = {}): DeliveryRecord {
    const { orchestrator } = harness();
    orchestrator.prepareCampaign(request({ contacts: audience(1) }));
    const [record] = orchestrator.getCampaignDeliveries('campaign-1');
    return changeRecord(record, {
      status: 'failed',
      attempts: 1,
      lastError: { type: 'network', message: 'reset', occurredAt: '2025-03-01T09:00:00.000Z' },
      ...fields,
    });
  }

  it.each([
    ['a record that did not fail', { status: 'sent' }, 'Only failed delivery records can be retried.'],
    ['no attempts left', { attempts: 3 }, 'This recipient has reached the maximum number of delivery attempts.'],
    ['an authentication failure', { lastError: { type: 'authentication', message: 'x', occurredAt: 'x' } }, 'Authentication failures cannot be retried until the Sender Account is verified again.'],
    ['no saved subject', { renderedSubject: ' ' }, 'The saved delivery record does not contain complete rendered email content.'],
    ['no saved plain text', { renderedPlainText: '' }, 'The saved delivery record does not contain complete rendered email content.'],
  ])('refuses %s before sending', async (_, fields, message) => {
    const { orchestrator, sending } = harness();
    await expect(orchestrator.retryDelivery({ record: failedRecord(fields), sender: sender('b') })).rejects.toThrow(message);
    expect(sending.calls).toEqual([]);
  });

  it('refuses a sender that is not ready with its readiness message', async () => {
    const { orchestrator, sending } = harness();
    sending.notReady.add('b');
    await expect(orchestrator.retryDelivery({ record: failedRecord(), sender: sender('b') })).rejects.toThrow('Sender b is not ready.');
  });

  it('resends a rate-limited record with its saved content and marks it sent', async () => {
    const { orchestrator, sending } = harness();
    const record = failedRecord({ lastError: { type: 'rate-limit', message: '421', occurredAt: 'x' }, renderedSenderName: 'Saved Name' });
    const result = await orchestrator.retryDelivery({ record, sender: sender('b'), attachments: [campaignFile] });
    expect(result).toMatchObject({ success: true, message: 'queued as 1', record: { status: 'sent', attempts: 2, senderAccountId: 'b' } });
    expect(sending.calls[0].request).toMatchObject({ fromName: 'Saved Name', subject: record.renderedSubject, plainText: record.renderedPlainText, attachments: [campaignFile] });
  });

  it.each([
    ['a refusal', (s: ReturnType<typeof harness>['sending']) => s.fail('b', 'recipient', '550 no such user'), 'recipient', '550 no such user'],
    ['a refusal without type or message', (s: ReturnType<typeof harness>['sending']) => s.fail('b', undefined, ''), 'smtp', 'The provider did not accept the retry.'],
    ['a thrown error without message', (s: ReturnType<typeof harness>['sending']) => s.throwFor('b', {}), 'smtp', 'An unknown provider retry error occurred.'],
  ])('records %s on the attempt and the record', async (_, script, type, message) => {
    const { orchestrator, sending } = harness();
    script(sending);
    const result = await orchestrator.retryDelivery({ record: failedRecord(), sender: sender('b') });
    expect(result.success).toBe(false);
    expect(result.message).toBe(message);
    expect(result.record).toMatchObject({ status: 'failed', attempts: 2, lastError: { type, message } });
    expect(result.record.attemptHistory.at(-1)).toMatchObject({ status: 'failed', errorType: type });
  });

  it('writes the PDF of a PDF record and removes it whatever the outcome', async () => {
    const source = harness();
    source.orchestrator.prepareCampaign(request({ template: pdfTemplate, contacts: audience(1) }));
    const record = changeRecord(source.orchestrator.getCampaignDeliveries('campaign-1')[0], { status: 'failed', attempts: 1 });
    const { orchestrator, sending, pdf } = harness();
    sending.fail('b', 'network', 'reset');
    await orchestrator.retryDelivery({ record, sender: sender('b') });
    expect(pdf.written).toHaveLength(1);
    expect(pdf.leftOver).toEqual([]);
    expect(sending.calls[0].request.html).toBeUndefined();

    const blank = harness();
    const result = await blank.orchestrator.retryDelivery({ record: changeRecord(record, { renderedPdfHtml: '' }), sender: sender('b') });
    expect(result).toMatchObject({ success: false, message: 'The saved delivery record does not contain the personalized PDF HTML.' });
    expect(blank.sending.calls).toEqual([]);
  });
});
