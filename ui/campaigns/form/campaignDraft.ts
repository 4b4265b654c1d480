// The campaign form's draft and every change the user can make to it. Each function returns a
// new draft and leaves the one it was given alone.

import type { SenderAccount } from '../../senders';
import { senderReadiness, type StoredCredentials } from './senderPool';
import type { CampaignTemplate } from '../../templateDomain';
import type { Contact, ContactList } from '../../contacts';
import { systemTimeZone } from '../../campaignDomain/normalize';
import type { CampaignInput, CampaignSendingMode } from '../../campaignDomain/types';
import { audienceFigures, sameSnapshot } from './audienceSnapshot';

export type CampaignDraft = CampaignInput;

export function newCampaignDraft(timeZone: string = systemTimeZone()): CampaignDraft {
  return {
    name: '',
    templateId: '',
    templateName: '',
    subject: '',
    previewText: '',
    plainTextContent: '',
    htmlContent: '',
    templateFormat: 'plain-text',
    mergeTags: [],
    attachments: [],
    senderAccountId: '',
    senderName: '',
    senderEmail: '',
    sendingMode: 'single',
    senderPoolAccountIds: [],
    senderRotationStrategy: 'round-robin',
    senderFailoverEnabled: true,
    contactListId: '',
    contactList: '',
    recipientCount: 0,
    recipientSnapshot: [],
    audienceSnapshotCreatedAt: null,
    scheduledAt: null,
    scheduledTimezone: timeZone,
  };
}

// ---- template ------------------------------------------------------------------------------------

// The template's content copied into the draft; no template clears it.
export function withTemplate(draft: CampaignDraft, template: CampaignTemplate | undefined): CampaignDraft {
  if (!template) {
    return {
      ...draft,
      templateId: '',
      templateName: '',
      subject: '',
      previewText: '',
      plainTextContent: '',
      htmlContent: '',
      templateFormat: 'plain-text',
      mergeTags: [],
      attachments: [],
    };
  }
  return {
    ...draft,
    templateId: template.id,
    templateName: template.name,
    subject: template.subject,
    previewText: template.previewText,
    plainTextContent: template.plainTextContent,
    htmlContent: template.htmlContent,
    templateFormat: template.format,
    mergeTags: [...(template.mergeTags ?? [])],
    attachments: (template.attachments ?? []).map((attachment) => ({ ...attachment })),
  };
}

// Only templates marked ready can be chosen; any other choice leaves the draft as it is.
export function chooseTemplate(draft: CampaignDraft, templates: readonly CampaignTemplate[], id: string): CampaignDraft {
  if (id === '') return withTemplate(draft, undefined);
  const template = templates.find((entry) => entry.id === id);
  return template && template.status === 'ready' ? withTemplate(draft, template) : draft;
}

// ---- senders -------------------------------------------------------------------------------------

function withPrimary(draft: CampaignDraft, account: SenderAccount | undefined): CampaignDraft {
  return { ...draft, senderAccountId: account?.id ?? '', senderName: account?.name ?? '', senderEmail: account?.email ?? '' };
}

function withPoolMember(ids: readonly string[], id: string): string[] {
  return id === '' || ids.includes(id) ? [...ids] : [...ids, id];
}

// Senders that are not ready cannot be chosen. In pool mode the new primary joins the pool and
// the former one stays in it.
export function chooseSender(draft: CampaignDraft, accounts: readonly SenderAccount[], id: string, credentials: StoredCredentials = {}): CampaignDraft {
  if (id === '') return withPrimary(draft, undefined);
  const account = accounts.find((entry) => entry.id === id);
  if (!account || !senderReadiness(account, credentials).ready) return draft;
  const next = withPrimary(draft, account);
  return draft.sendingMode === 'pool' ? { ...next, senderPoolAccountIds: withPoolMember(draft.senderPoolAccountIds, account.id) } : next;
}

// Pool mode takes the primary into the pool; single mode keeps the pool ids in the draft.
export function switchSendingMode(draft: CampaignDraft, mode: CampaignSendingMode): CampaignDraft {
  if (mode === 'single') return { ...draft, sendingMode: 'single' };
  return { ...draft, sendingMode: 'pool', senderPoolAccountIds: withPoolMember(draft.senderPoolAccountIds, draft.senderAccountId ?? '') };
}

// The pool list's check box. The primary's box cannot be unticked.
export function togglePoolAccount(draft: CampaignDraft, account: SenderAccount, checked: boolean): CampaignDraft {
  if (account.id === draft.senderAccountId) return draft;
  const member = draft.senderPoolAccountIds.includes(account.id);
  if (checked && !member) {
    const next = { ...draft, senderPoolAccountIds: [...draft.senderPoolAccountIds, account.id] };
    return draft.senderAccountId ? next : withPrimary(next, account);
  }
  if (!checked && member) return { ...draft, senderPoolAccountIds: draft.senderPoolAccountIds.filter((id) => id !== account.id) };
  return draft;
}

// "Make primary" checks the account's readiness again: a sender that is no longer ready gives its
// message and changes nothing.
export function makePrimary(draft: CampaignDraft, account: SenderAccount, credentials: StoredCredentials = {}): { draft: CampaignDraft } | { error: string } {
  const readiness = senderReadiness(account, credentials);
  if (!readiness.ready) return { error: readiness.message || 'The selected Sender Account is not ready to send.' };
  const pool: string[] = [];
  for (const id of [account.id, draft.senderAccountId ?? '', ...draft.senderPoolAccountIds]) {
    if (id !== '' && !pool.includes(id)) pool.push(id);
  }
  return { draft: { ...withPrimary(draft, account), senderPoolAccountIds: pool } };
}

// ---- audience ------------------------------------------------------------------------------------

// A fresh snapshot of the list's contacts; no list clears the audience.
export function withList(draft: CampaignDraft, list: ContactList | undefined, contacts: readonly Contact[], now: Date): CampaignDraft {
  if (!list) {
    return { ...draft, contactListId: '', contactList: '', recipientCount: 0, recipientSnapshot: [], audienceSnapshotCreatedAt: null };
  }
  const { snapshot } = audienceFigures(contacts, list.id);
  return {
    ...draft,
    contactListId: list.id,
    contactList: list.name,
    recipientCount: snapshot.length,
    recipientSnapshot: snapshot,
    audienceSnapshotCreatedAt: snapshot.length === 0 ? null : now.toISOString(),
  };
}

export function chooseList(draft: CampaignDraft, lists: readonly ContactList[], contacts: readonly Contact[], id: string, now: Date): CampaignDraft {
  return withList(draft, id === '' ? undefined : lists.find((list) => list.id === id), contacts, now);
}

// ---- what the stores say now ---------------------------------------------------------------------

export interface FormRecords {
  templates: readonly CampaignTemplate[];
  accounts: readonly SenderAccount[];
  lists: readonly ContactList[];
  contacts: readonly Contact[];
  // What the secure store is known to hold of each SMTP sender's password (none: judge the
  // senders by their records alone).
  credentials?: StoredCredentials;
}

// The chosen template's content and the chosen sender's identity as the stores hold them now, and
// a fresh snapshot of the chosen list when its eligible recipients changed. Records that no longer
// exist leave the draft's copies in place.
export function refreshDraft(draft: CampaignDraft, records: FormRecords, now: Date): CampaignDraft {
  let next = draft;
  const template = records.templates.find((entry) => entry.id === draft.templateId);
  if (template) next = withTemplate(next, template);
  const sender = records.accounts.find((entry) => entry.id === draft.senderAccountId);
  if (sender) next = { ...next, senderName: sender.name, senderEmail: sender.email };
  const list = records.lists.find((entry) => entry.id === draft.contactListId);
  if (list) {
    const { snapshot } = audienceFigures(records.contacts, list.id);
    if (list.name !== next.contactList || !sameSnapshot(snapshot, next.recipientSnapshot)) next = withList(next, list, records.contacts, now);
  }
  return next;
}

function sameName(a: string | null | undefined, b: string | null | undefined): boolean {
  const left = (a ?? '').trim().toLowerCase();
  return left !== '' && left === (b ?? '').trim().toLowerCase();
}

// The draft of a campaign being edited: its records found again by id, else by name or address,
// then refreshed from the stores.
export function draftFromCampaign(campaign: CampaignInput, records: FormRecords, now: Date, timeZone: string = systemTimeZone()): CampaignDraft {
  const template =
    records.templates.find((entry) => entry.id === campaign.templateId) ?? records.templates.find((entry) => sameName(entry.name, campaign.templateName));
  const sender =
    records.accounts.find((entry) => entry.id === campaign.senderAccountId) ?? records.accounts.find((entry) => sameName(entry.email, campaign.senderEmail));
  const list = records.lists.find((entry) => entry.id === campaign.contactListId) ?? records.lists.find((entry) => sameName(entry.name, campaign.contactList));
  const snapshot = campaign.recipientSnapshot ?? [];
  const draft: CampaignDraft = {
    name: campaign.name ?? '',
    templateId: template?.id ?? '',
    templateName: campaign.templateName ?? '',
    subject: campaign.subject ?? '',
    previewText: campaign.previewText ?? '',
    plainTextContent: campaign.plainTextContent ?? '',
    htmlContent: campaign.htmlContent ?? '',
    templateFormat: campaign.templateFormat === 'html' ? 'html' : 'plain-text',
    mergeTags: [...(campaign.mergeTags ?? [])],
    attachments: (campaign.attachments ?? []).map((attachment) => ({ ...attachment })),
    senderAccountId: sender?.id ?? '',
    senderName: campaign.senderName ?? '',
    senderEmail: campaign.senderEmail ?? '',
    sendingMode: campaign.sendingMode === 'pool' ? 'pool' : 'single',
    senderPoolAccountIds:
      campaign.senderPoolAccountIds && campaign.senderPoolAccountIds.length > 0 ? [...campaign.senderPoolAccountIds] : sender ? [sender.id] : [],
    senderRotationStrategy: campaign.senderRotationStrategy ?? 'round-robin',
    senderFailoverEnabled: campaign.senderFailoverEnabled ?? true,
    contactListId: list?.id ?? '',
    contactList: campaign.contactList ?? '',
    recipientCount: snapshot.length,
    recipientSnapshot: snapshot.map((entry) => ({ ...entry, tags: [...(entry.tags ?? [])] })),
    audienceSnapshotCreatedAt: snapshot.length > 0 ? (campaign.audienceSnapshotCreatedAt ?? null) : null,
    scheduledAt: campaign.scheduledAt ?? null,
    scheduledTimezone: campaign.scheduledTimezone?.trim() ? campaign.scheduledTimezone : timeZone,
  };
  // A list found again whose snapshot is refreshed below replaces the stored one; without a list
  // the stored snapshot stays in view.
  let refreshed = draft;
  if (template) refreshed = withTemplate(refreshed, template);
  if (sender) refreshed = { ...refreshed, senderName: sender.name, senderEmail: sender.email };
  if (list) refreshed = withList(refreshed, list, records.contacts, now);
  return refreshed;
}
