// The checks made when the campaign form is submitted, in order (the first failure is shown and
// nothing is submitted), and the campaign input built once they all pass.

import { isLaterLocalDay } from '../../senders';
import { systemTimeZone } from '../../campaignDomain/normalize';
import type { CampaignInput } from '../../campaignDomain/types';
import { audienceFigures } from './audienceSnapshot';
import type { CampaignDraft, FormRecords } from './campaignDraft';
import type { DeliveryOption } from './schedule';
import { accountsOnSendDay, activePool, poolFigures, readinessById, senderReadiness, type ReadinessById } from './senderPool';

export const SUBMIT_MESSAGES = {
  nameRequired: 'Campaign name is required.',
  noTemplates: 'Create an Email Template before creating a campaign.',
  invalidTemplate: 'Select a valid Email Template for this campaign.',
  templateNotReady: 'Only templates marked Ready can be assigned to a campaign.',
  templateContentMissing: 'The selected template is missing required subject or plain-text content.',
  htmlMissing: 'The selected HTML template has no HTML content.',
  noSenders: 'Create a Sender Account before creating a campaign.',
  invalidSender: 'Select a valid Sender Account for this campaign.',
  senderNotReady: 'The selected Sender Account is not ready to send.',
  poolTooSmall: 'Select at least two ready Sender Accounts for sender-pool mode.',
  noLists: 'Create a Contact List before creating a campaign.',
  invalidList: 'Select a valid Contact List for this campaign.',
  noEligibleRecipients: 'The selected list has no active contacts available for outreach.',
  invalidSchedule: 'Choose a valid scheduled date and time.',
  pastSchedule: 'Scheduled delivery must be in the future.',
} as const;

function blank(value: string | null | undefined): boolean {
  return typeof value !== 'string' || value.trim() === '';
}

// `laterDay`: the campaign is scheduled for a later day than today, and its senders' sends are
// those of that day.
export function capacityMessage(mode: CampaignInput['sendingMode'], eligible: number, remaining: number, laterDay = false): string {
  const who = mode === 'pool' ? 'the selected sender pool' : 'the selected sender';
  const when = laterDay ? 'on the scheduled day' : 'remaining today';
  return `This campaign has ${eligible.toLocaleString()} eligible recipients, but ${who} has only ${remaining.toLocaleString()} sends ${when}.`;
}

// When the draft would send: its schedule when "Schedule for later" is chosen, else now.
export function sendTimeOf(draft: CampaignDraft, delivery: DeliveryOption): string | null {
  return delivery === 'scheduled' ? draft.scheduledAt : null;
}

// The first reason the draft cannot be submitted, or null. `delivery` is the chosen delivery
// option: a schedule chosen without a valid time is refused rather than saved as a draft. The
// senders are judged by the day the campaign sends: a campaign scheduled for a later day by that
// day's sends, of which none are made yet, and by their stored passwords. `readiness`, when given,
// is of the senders on that day.
export function submitProblem(
  draft: CampaignDraft,
  records: FormRecords,
  now: Date,
  delivery: DeliveryOption = draft.scheduledAt ? 'scheduled' : 'draft',
  readiness?: ReadinessById,
): string | null {
  if (blank(draft.name)) return SUBMIT_MESSAGES.nameRequired;

  const template = draft.templateId ? records.templates.find((entry) => entry.id === draft.templateId) : undefined;
  if (!template) return records.templates.length === 0 ? SUBMIT_MESSAGES.noTemplates : SUBMIT_MESSAGES.invalidTemplate;
  if (template.status !== 'ready') return SUBMIT_MESSAGES.templateNotReady;
  if (blank(template.subject) || blank(template.plainTextContent)) return SUBMIT_MESSAGES.templateContentMissing;
  if (template.format === 'html' && blank(template.htmlContent)) return SUBMIT_MESSAGES.htmlMissing;

  const sendAt = sendTimeOf(draft, delivery);
  const accounts = accountsOnSendDay(records.accounts, sendAt, now);
  const sender = draft.senderAccountId ? accounts.find((entry) => entry.id === draft.senderAccountId) : undefined;
  if (!sender) return accounts.length === 0 ? SUBMIT_MESSAGES.noSenders : SUBMIT_MESSAGES.invalidSender;
  const judged = readiness ?? readinessById(accounts, records.credentials);
  const primary = judged.get(sender.id) ?? senderReadiness(sender, records.credentials);
  if (!primary.ready) return primary.message || SUBMIT_MESSAGES.senderNotReady;

  const pool = activePool(draft, accounts, judged);
  if (draft.sendingMode === 'pool' && pool.length < 2) return SUBMIT_MESSAGES.poolTooSmall;

  const list = draft.contactListId ? records.lists.find((entry) => entry.id === draft.contactListId) : undefined;
  if (!list) return records.lists.length === 0 ? SUBMIT_MESSAGES.noLists : SUBMIT_MESSAGES.invalidList;
  const { eligible } = audienceFigures(records.contacts, list.id);
  if (eligible === 0) return SUBMIT_MESSAGES.noEligibleRecipients;
  const { remaining } = poolFigures(pool);
  if (eligible > remaining) return capacityMessage(draft.sendingMode, eligible, remaining, isLaterLocalDay(sendAt, now));

  if (delivery === 'scheduled' || draft.scheduledAt) {
    const time = draft.scheduledAt ? new Date(draft.scheduledAt).getTime() : Number.NaN;
    if (Number.isNaN(time)) return SUBMIT_MESSAGES.invalidSchedule;
    if (time <= now.getTime()) return SUBMIT_MESSAGES.pastSchedule;
  }
  return null;
}

// The campaign as submitted: every template field from the template itself, the sender's
// identity from the sender, a snapshot of the list taken now. Call only after `submitProblem`
// found nothing.
export function campaignInputFrom(draft: CampaignDraft, records: FormRecords, now: Date, delivery: DeliveryOption, timeZone: string = systemTimeZone()): CampaignInput {
  const template = records.templates.find((entry) => entry.id === draft.templateId);
  const sender = records.accounts.find((entry) => entry.id === draft.senderAccountId);
  const list = records.lists.find((entry) => entry.id === draft.contactListId);
  if (!template || !sender || !list) throw new Error('The campaign form was submitted without its template, sender or list.');
  const { snapshot } = audienceFigures(records.contacts, list.id);
  const pool: string[] = [sender.id];
  if (draft.sendingMode === 'pool') {
    for (const id of draft.senderPoolAccountIds) if (id !== '' && !pool.includes(id)) pool.push(id);
  }
  return {
    name: draft.name.trim(),
    templateId: template.id,
    templateName: template.name,
    subject: template.subject,
    previewText: template.previewText,
    plainTextContent: template.plainTextContent,
    htmlContent: template.htmlContent,
    templateFormat: template.format,
    mergeTags: [...(template.mergeTags ?? [])],
    attachments: (template.attachments ?? []).map((attachment) => ({ ...attachment })),
    senderAccountId: sender.id,
    senderName: sender.name,
    senderEmail: sender.email,
    sendingMode: draft.sendingMode,
    senderPoolAccountIds: pool,
    senderRotationStrategy: draft.senderRotationStrategy,
    senderFailoverEnabled: draft.senderFailoverEnabled,
    contactListId: list.id,
    contactList: list.name,
    recipientCount: snapshot.length,
    recipientSnapshot: snapshot,
    audienceSnapshotCreatedAt: now.toISOString(),
    scheduledAt: delivery === 'scheduled' ? draft.scheduledAt : null,
    scheduledTimezone: draft.scheduledTimezone?.trim() ? draft.scheduledTimezone : timeZone || 'UTC',
  };
}
