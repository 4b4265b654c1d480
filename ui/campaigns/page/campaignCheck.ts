// Whether a campaign can run now: its template, its sender (or sender pool), its audience, its
// schedule and the sends its senders have left today. The first failing condition gives the
// message the user sees on the campaign's card or in the "cannot start" dialog.

import { isLaterLocalDay, type SenderAccount } from '../../senders';
import type { CampaignTemplate } from '../../templateDomain';
import type { DeliverySummary } from '../../delivery/deliveryTypes';
import type { Campaign } from '../../campaignDomain/types';

export interface CampaignValidation {
  valid: boolean;
  message: string | null;
}

export interface ReadinessLike {
  ready: boolean;
  message: string;
}

export interface CampaignCheckContext {
  templates: readonly CampaignTemplate[];
  accounts: readonly SenderAccount[];
  readiness: (account: SenderAccount) => ReadinessLike;
  // Recipients of the snapshot the campaign's delivery records already show as sent.
  sentRecipients: number;
  // The campaign has a run in progress.
  running: boolean;
  // The current time (defaults to the clock): a campaign scheduled for a later local day is judged
  // by its senders' capacity on that day, not by what they have left today.
  now?: Date;
}

export const CHECK_MESSAGES = {
  noTemplate: 'This campaign is not connected to a real Email Template. Edit it and select a current template.',
  templateDeleted: 'The linked Email Template was deleted. Select another template before activating this campaign.',
  templateNotReady: 'The linked Email Template is not marked Ready. Update the template or select another ready template.',
  noSubject: 'The linked Email Template has no subject line.',
  noPlainText: 'The linked Email Template has no plain-text message content.',
  noHtml: 'The linked HTML template has no HTML content.',
  noSender: 'This campaign is not connected to a real Sender Account. Edit it and select a current sender.',
  senderDeleted: 'The linked Sender Account was deleted. Select another sender before activating this campaign.',
  noSnapshot: 'This campaign has no saved audience snapshot. Edit the campaign and save it again to capture its recipients.',
  noSchedule: 'This campaign is marked Scheduled but has no scheduled date and time. Edit it and save a valid schedule.',
  badSchedule: 'This campaign has an invalid scheduled date and time.',
} as const;

const VALID: CampaignValidation = Object.freeze({ valid: true, message: null });

function invalid(message: string): CampaignValidation {
  return { valid: false, message };
}

function sameText(a: string | null | undefined, b: string | null | undefined): boolean {
  return (a ?? '').trim().toLowerCase() === (b ?? '').trim().toLowerCase();
}

// The campaign's template: by id, else by name (trimmed, letter case ignored).
export function templateOf(campaign: Campaign, templates: readonly CampaignTemplate[]): CampaignTemplate | undefined {
  if (campaign.templateId) {
    const byId = templates.find((template) => template.id === campaign.templateId);
    if (byId) return byId;
  }
  const name = campaign.templateName.trim();
  if (name === '') return undefined;
  return templates.find((template) => sameText(template.name, name));
}

// The campaign's primary sender: by id, else by address (trimmed, letter case ignored). The
// caller brings the daily counters up to date first.
export function senderOf(campaign: Campaign, accounts: readonly SenderAccount[]): SenderAccount | undefined {
  if (campaign.senderAccountId) {
    const byId = accounts.find((account) => account.id === campaign.senderAccountId);
    if (byId) return byId;
  }
  if (campaign.senderEmail.trim() === '') return undefined;
  return accounts.find((account) => sameText(account.email, campaign.senderEmail));
}

// The ids of the senders a run of the campaign may use: the primary, and in pool mode the pool,
// each id once.
export function poolIdsOf(campaign: Campaign, primary: SenderAccount): string[] {
  const ids = [primary.id];
  if (campaign.sendingMode === 'pool') {
    for (const id of campaign.senderPoolAccountIds) if (id && !ids.includes(id)) ids.push(id);
  }
  return ids;
}

export function sendsLeftToday(account: SenderAccount): number {
  const left = Math.floor(account.dailyLimit - account.sentToday);
  return Number.isFinite(left) ? Math.max(0, left) : 0;
}

// Records in these statuses were accepted by a provider: their recipients need no further send.
export function sentRecipientsOf(summary: DeliverySummary | null | undefined): number {
  if (!summary) return 0;
  return summary.sent + summary.delivered + summary.replied + summary.bounced;
}

function atDailyLimit(account: SenderAccount): boolean {
  return account.sentToday >= account.dailyLimit;
}

// Whether a scheduled campaign sends on a later local calendar day than now: the senders' daily
// counters will have started afresh by then.
export function sendsOnLaterDay(campaign: Campaign, now: Date): boolean {
  return campaign.status === 'scheduled' && isLaterLocalDay(campaign.scheduledAt, now);
}

export function checkCampaign(campaign: Campaign, context: CampaignCheckContext): CampaignValidation {
  if (!campaign.templateId) return invalid(CHECK_MESSAGES.noTemplate);
  const template = templateOf(campaign, context.templates);
  if (!template) return invalid(CHECK_MESSAGES.templateDeleted);
  if (template.status !== 'ready') return invalid(CHECK_MESSAGES.templateNotReady);
  if (template.subject.trim() === '') return invalid(CHECK_MESSAGES.noSubject);
  if (template.plainTextContent.trim() === '') return invalid(CHECK_MESSAGES.noPlainText);
  if (template.format === 'html' && template.htmlContent.trim() === '') return invalid(CHECK_MESSAGES.noHtml);

  if (!campaign.senderAccountId) return invalid(CHECK_MESSAGES.noSender);
  const sender = senderOf(campaign, context.accounts);
  if (!sender) return invalid(CHECK_MESSAGES.senderDeleted);
  const laterDay = sendsOnLaterDay(campaign, context.now ?? new Date());
  // On a later day every sender starts with its whole daily limit.
  const onSendDay = (account: SenderAccount): SenderAccount => (laterDay ? { ...account, sentToday: 0 } : account);
  const readiness = context.readiness(onSendDay(sender));
  // While a run is in progress the run itself keeps to each sender's capacity; a sender that has
  // only used up today's sends is judged by the budget below, so a run does not pause itself
  // because of its own sends.
  if (!readiness.ready && !(context.running && atDailyLimit(sender))) return invalid(readiness.message);

  if (campaign.recipientSnapshot.length === 0) return invalid(CHECK_MESSAGES.noSnapshot);
  if (campaign.status === 'scheduled') {
    if (!campaign.scheduledAt) return invalid(CHECK_MESSAGES.noSchedule);
    if (Number.isNaN(Date.parse(campaign.scheduledAt))) return invalid(CHECK_MESSAGES.badSchedule);
  }

  // Budget: the recipients still to send against the sends left today of the ready senders.
  const unsent = Math.max(0, campaign.recipientSnapshot.length - context.sentRecipients);
  const byId = new Map(context.accounts.map((account) => [account.id, account]));
  let capacity = 0;
  for (const id of poolIdsOf(campaign, sender)) {
    const account = byId.get(id);
    if (account && context.readiness(onSendDay(account)).ready) capacity += sendsLeftToday(onSendDay(account));
  }
  if (unsent > capacity) {
    const audience = unsent.toLocaleString();
    const left = capacity.toLocaleString();
    const when = laterDay ? 'on the scheduled day' : 'remaining today';
    return invalid(
      campaign.sendingMode === 'pool'
        ? `The audience contains ${audience} eligible recipients, but the selected sender pool has only ${left} sends ${when}.`
        : `The audience contains ${audience} eligible recipients, but the sender has only ${left} sends ${when}.`,
    );
  }
  return VALID;
}
