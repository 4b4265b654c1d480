import { describe, expect, it } from 'vitest';
import { checkReadiness, type SenderAccount } from '../../senders';
import type { CampaignTemplate } from '../../templateDomain';
import { normalizeCampaignInput } from '../../campaignDomain/normalize';
import type { Campaign } from '../../campaignDomain/types';
import { CHECK_MESSAGES, checkCampaign, senderOf, templateOf, type CampaignCheckContext } from './campaignCheck';
import { pageCampaign, pageSender, readyTemplate } from '../../testing/campaignsPageHarness';

function campaign(fields: Partial<Campaign> = {}, addresses = ['r1@example.com', 'r2@example.com']): Campaign {
  const at = '2025-03-01T00:00:00.000Z';
  return { id: 'campaign-1', ...normalizeCampaignInput(pageCampaign(addresses), at), status: 'draft', createdAt: at, updatedAt: at, ...fields };
}

function context(fields: Partial<CampaignCheckContext> = {}): CampaignCheckContext {
  return { templates: [readyTemplate()], accounts: [pageSender('a')], readiness: checkReadiness, sentRecipients: 0, running: false, ...fields };
}

describe('campaign check', () => {
  it.each<{ name: string; campaign?: Partial<Campaign>; context?: Partial<CampaignCheckContext>; message: string | null }>([
    { name: 'a complete campaign', message: null },
    { name: 'no template id', campaign: { templateId: null }, message: CHECK_MESSAGES.noTemplate },
    { name: 'template gone', context: { templates: [] }, message: CHECK_MESSAGES.templateDeleted },
    { name: 'template found by name', campaign: { templateId: 'old-id', templateName: ' WELCOME ' }, message: null },
    { name: 'template not ready', context: { templates: [readyTemplate({ status: 'draft' })] }, message: CHECK_MESSAGES.templateNotReady },
    { name: 'blank subject', context: { templates: [readyTemplate({ subject: '  ' })] }, message: CHECK_MESSAGES.noSubject },
    { name: 'blank plain text', context: { templates: [readyTemplate({ plainTextContent: ' ' })] }, message: CHECK_MESSAGES.noPlainText },
    { name: 'html without html', context: { templates: [readyTemplate({ format: 'html', htmlContent: '' })] }, message: CHECK_MESSAGES.noHtml },
    { name: 'no sender id', campaign: { senderAccountId: null }, message: CHECK_MESSAGES.noSender },
    { name: 'sender gone', context: { accounts: [pageSender('b')] }, message: CHECK_MESSAGES.senderDeleted },
    { name: 'sender found by address', campaign: { senderAccountId: 'old', senderEmail: ' A@Senders.Test ' }, message: null },
    { name: 'sender not verified', context: { accounts: [pageSender('a', { smtpVerified: false })] }, message: 'The SMTP connection must be verified before sending.' },
    { name: 'sender at its limit', context: { accounts: [pageSender('a', { dailyLimit: 5, sentToday: 5 })] }, message: 'This sender has reached its daily sending limit.' },
    { name: 'empty snapshot', campaign: { recipientSnapshot: [] }, message: CHECK_MESSAGES.noSnapshot },
    { name: 'scheduled without time', campaign: { status: 'scheduled', scheduledAt: null }, message: CHECK_MESSAGES.noSchedule },
    { name: 'scheduled with bad time', campaign: { status: 'scheduled', scheduledAt: 'tomorrow-ish' }, message: CHECK_MESSAGES.badSchedule },
    {
      name: 'audience above the sends left',
      context: { accounts: [pageSender('a', { dailyLimit: 10, sentToday: 9 })] },
      message: 'The audience contains 2 eligible recipients, but the sender has only 1 sends remaining today.',
    },
    {
      name: 'already sent recipients do not count',
      context: { accounts: [pageSender('a', { dailyLimit: 10, sentToday: 9 })], sentRecipients: 1 },
      message: null,
    },
    {
      name: 'a running campaign at its sender limit with nothing left to send',
      context: { accounts: [pageSender('a', { dailyLimit: 10, sentToday: 10 })], sentRecipients: 2, running: true },
      message: null,
    },
    {
      name: 'a running campaign at its sender limit with recipients left',
      context: { accounts: [pageSender('a', { dailyLimit: 10, sentToday: 10 })], sentRecipients: 1, running: true },
      message: 'The audience contains 1 eligible recipients, but the sender has only 0 sends remaining today.',
    },
    {
      name: 'a running campaign keeps the other readiness failures',
      context: { accounts: [pageSender('a', { status: 'error' })], running: true },
      message: 'This sender account needs attention before it can send.',
    },
  ])('$name', ({ campaign: fields, context: extra, message }) => {
    expect(checkCampaign(campaign(fields), context(extra))).toEqual({ valid: message === null, message });
  });

  it('a campaign scheduled for a later day is judged by its senders\' capacity on that day', () => {
    const now = new Date(2025, 2, 10, 18, 0);
    const at = (days: number, hour: number) => new Date(2025, 2, 10 + days, hour, 0).toISOString();
    const spent = [pageSender('a', { dailyLimit: 10, sentToday: 10 })];
    const partly = [pageSender('a', { dailyLimit: 10, sentToday: 9 })];
    const scheduled = (days: number, hour: number) => campaign({ status: 'scheduled', scheduledAt: at(days, hour) });
    expect(checkCampaign(scheduled(1, 9), context({ accounts: spent, now }))).toEqual({ valid: true, message: null });
    expect(checkCampaign(scheduled(1, 9), context({ accounts: partly, now }))).toEqual({ valid: true, message: null });
    // Later today: today's counters still hold.
    expect(checkCampaign(scheduled(0, 23), context({ accounts: partly, now })).message).toBe(
      'The audience contains 2 eligible recipients, but the sender has only 1 sends remaining today.',
    );
    expect(checkCampaign(scheduled(0, 23), context({ accounts: spent, now })).message).toBe('This sender has reached its daily sending limit.');
    // A day's whole capacity is still the limit.
    const big = campaign({ status: 'scheduled', scheduledAt: at(2, 9) }, Array.from({ length: 12 }, (_, i) => `r${i}@example.com`));
    expect(checkCampaign(big, context({ accounts: partly, now })).message).toBe(
      'The audience contains 12 eligible recipients, but the sender has only 10 sends on the scheduled day.',
    );
  });

  it('a pool counts the sends left of its ready senders, each once, and groups the numbers', () => {
    const audience = Array.from({ length: 1500 }, (_, index) => `p${index}@example.com`);
    const pool = campaign({ sendingMode: 'pool', senderPoolAccountIds: ['a', 'b', 'c', 'b', 'gone'] }, audience);
    const accounts: SenderAccount[] = [
      pageSender('a', { dailyLimit: 500, sentToday: 100 }),
      pageSender('b', { dailyLimit: 600, sentToday: 0 }),
      pageSender('c', { dailyLimit: 900, smtpVerified: false }),
    ];
    expect(checkCampaign(pool, context({ accounts }))).toEqual({
      valid: false,
      message: `The audience contains ${(1500).toLocaleString()} eligible recipients, but the selected sender pool has only ${(1000).toLocaleString()} sends remaining today.`,
    });
    expect(checkCampaign(pool, context({ accounts, sentRecipients: 500 })).valid).toBe(true);
  });
});

describe('lookups', () => {
  it('prefers the id and falls back to the trimmed, case-blind name or address', () => {
    const templates: CampaignTemplate[] = [readyTemplate({ id: 't1', name: 'Other' }), readyTemplate({ id: 't2', name: 'Welcome' })];
    expect(templateOf(campaign({ templateId: 't1' }), templates)?.id).toBe('t1');
    expect(templateOf(campaign({ templateId: 'gone', templateName: ' welcome' }), templates)?.id).toBe('t2');
    expect(templateOf(campaign({ templateId: 'gone', templateName: '' }), templates)).toBeUndefined();
    const accounts = [pageSender('x', { email: 'a@senders.test' }), pageSender('a', { email: 'other@senders.test' })];
    expect(senderOf(campaign(), accounts)?.id).toBe('a');
    expect(senderOf(campaign({ senderAccountId: 'gone' }), accounts)?.id).toBe('x');
  });
});
