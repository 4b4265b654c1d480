// Pure rules that turn a submitted campaign into the stored record.

import type { AudienceRecipient, Campaign, CampaignInput, CampaignSendingMode, SenderRotationStrategy } from './types';

export function systemTimeZone(): string {
  try {
    const zone = Intl.DateTimeFormat().resolvedOptions().timeZone;
    return zone && zone.trim() ? zone : 'UTC';
  } catch {
    return 'UTC';
  }
}

export function createCampaignId(now: number = Date.now()): string {
  return `campaign-${now}-${Math.random().toString(36).slice(2, 8)}`;
}

function uniqueSorted(values: readonly string[]): string[] {
  return [...new Set(values)].sort();
}

function text(value: unknown): string {
  return typeof value === 'string' ? value.trim() : '';
}

export function normalizeSendingMode(mode: unknown): CampaignSendingMode {
  return mode === 'pool' ? 'pool' : 'single';
}

export function normalizeRotationStrategy(strategy: unknown): SenderRotationStrategy {
  return strategy === 'highest-remaining' || strategy === 'fill-one-first' ? strategy : 'round-robin';
}

// The pool of a campaign: in pool mode the primary followed by the given ids, without repeats
// and empty ids; in single mode the primary alone, or nothing without one.
export function normalizePool(mode: CampaignSendingMode, primary: string | null | undefined, ids: readonly string[] | undefined): string[] {
  if (mode === 'single') return primary ? [primary] : [];
  const pool: string[] = [];
  for (const id of [primary ?? '', ...(ids ?? [])]) {
    if (id && !pool.includes(id)) pool.push(id);
  }
  return pool;
}

// Trims every entry, lower-cases addresses, tidies tags, drops entries without an address and
// keeps the first entry of each address.
export function normalizeSnapshot(snapshot: readonly AudienceRecipient[] | undefined): AudienceRecipient[] {
  const seen = new Set<string>();
  const result: AudienceRecipient[] = [];
  for (const entry of snapshot ?? []) {
    const email = text(entry.email).toLowerCase();
    if (!email || seen.has(email)) continue;
    seen.add(email);
    result.push({
      contactId: text(entry.contactId),
      email,
      firstName: text(entry.firstName),
      lastName: text(entry.lastName),
      company: text(entry.company),
      phone: text(entry.phone),
      jobTitle: text(entry.jobTitle),
      country: text(entry.country),
      city: text(entry.city),
      tags: uniqueSorted((entry.tags ?? []).map((tag) => text(tag)).filter((tag) => tag !== '')),
    });
  }
  return result;
}

// A parseable date becomes its ISO-8601 UTC form; anything else is no schedule.
export function normalizeScheduledAt(value: string | null | undefined): string | null {
  if (typeof value !== 'string' || value.trim() === '') return null;
  const time = new Date(value.trim()).getTime();
  return Number.isNaN(time) ? null : new Date(time).toISOString();
}

export function normalizeTimeZone(value: string | null | undefined): string {
  const zone = text(value);
  return zone || systemTimeZone();
}

// The stored fields of a submitted campaign; `now` is the ISO time of the change.
export function normalizeCampaignInput(input: CampaignInput, now: string): CampaignInput {
  const sendingMode = normalizeSendingMode(input.sendingMode);
  const recipientSnapshot = normalizeSnapshot(input.recipientSnapshot);
  return {
    name: text(input.name),
    templateId: input.templateId,
    templateName: text(input.templateName),
    subject: text(input.subject),
    previewText: text(input.previewText),
    plainTextContent: text(input.plainTextContent),
    htmlContent: text(input.htmlContent),
    templateFormat: input.templateFormat,
    mergeTags: uniqueSorted(input.mergeTags ?? []),
    attachments: (input.attachments ?? []).map((attachment) => ({ ...attachment })),
    senderAccountId: input.senderAccountId,
    senderName: text(input.senderName),
    senderEmail: text(input.senderEmail).toLowerCase(),
    sendingMode,
    senderPoolAccountIds: normalizePool(sendingMode, input.senderAccountId, input.senderPoolAccountIds),
    senderRotationStrategy: normalizeRotationStrategy(input.senderRotationStrategy),
    senderFailoverEnabled: Boolean(input.senderFailoverEnabled),
    contactListId: input.contactListId,
    contactList: text(input.contactList),
    recipientCount: recipientSnapshot.length,
    recipientSnapshot,
    audienceSnapshotCreatedAt: recipientSnapshot.length === 0 ? null : input.audienceSnapshotCreatedAt || now,
    scheduledAt: normalizeScheduledAt(input.scheduledAt),
    scheduledTimezone: normalizeTimeZone(input.scheduledTimezone),
  };
}

export function statusForSchedule(scheduledAt: string | null): 'scheduled' | 'draft' {
  return scheduledAt ? 'scheduled' : 'draft';
}

// A draft copy of a campaign, as duplicating makes it.
export function duplicateOf(campaign: Campaign, id: string, now: string): Campaign {
  const primary = campaign.senderAccountId ?? null;
  return {
    ...campaign,
    id,
    name: `${campaign.name} Copy`,
    templateId: campaign.templateId ?? null,
    senderAccountId: primary,
    senderPoolAccountIds: campaign.senderPoolAccountIds ? [...campaign.senderPoolAccountIds] : primary ? [primary] : [],
    contactListId: campaign.contactListId ?? null,
    recipientSnapshot: (campaign.recipientSnapshot ?? []).map((entry) => ({ ...entry, tags: [...(entry.tags ?? [])] })),
    scheduledAt: null,
    status: 'draft',
    createdAt: now,
    updatedAt: now,
  };
}
