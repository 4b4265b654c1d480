// What the Campaigns page shows: status filters with their counts, the search, the summary
// figures, the selection and the texts built from counts and names.

import type { OutcomeCounts } from '../../delivery/outcomeCounts';
import type { Campaign, CampaignStatus } from '../../campaignDomain/types';

export type StatusFilter = 'all' | CampaignStatus;

export const STATUS_FILTERS: ReadonlyArray<{ id: StatusFilter; label: string }> = [
  { id: 'all', label: 'All' },
  { id: 'draft', label: 'Drafts' },
  { id: 'scheduled', label: 'Scheduled' },
  { id: 'active', label: 'Active' },
  { id: 'paused', label: 'Paused' },
  { id: 'completed', label: 'Completed' },
];

export function filterCounts(campaigns: readonly Campaign[]): Record<StatusFilter, number> {
  const counts: Record<StatusFilter, number> = { all: campaigns.length, draft: 0, scheduled: 0, active: 0, paused: 0, completed: 0 };
  for (const campaign of campaigns) if (Object.hasOwn(counts, campaign.status)) counts[campaign.status] += 1;
  return counts;
}

export interface CampaignFigures {
  total: number;
  active: number;
  drafts: number;
  scheduled: number;
}

// "Active" counts the active campaigns that pass their check.
export function campaignFigures(campaigns: readonly Campaign[], isValid: (campaign: Campaign) => boolean): CampaignFigures {
  const figures: CampaignFigures = { total: campaigns.length, active: 0, drafts: 0, scheduled: 0 };
  for (const campaign of campaigns) {
    if (campaign.status === 'active' && isValid(campaign)) figures.active += 1;
    else if (campaign.status === 'draft') figures.drafts += 1;
    else if (campaign.status === 'scheduled') figures.scheduled += 1;
  }
  return figures;
}

function contains(text: string | null | undefined, phrase: string): boolean {
  return (text ?? '').toLowerCase().includes(phrase);
}

export function matchesSearch(campaign: Campaign, search: string): boolean {
  const phrase = search.trim().toLowerCase();
  if (phrase === '') return true;
  if (
    [campaign.name, campaign.templateName, campaign.subject, campaign.senderName, campaign.senderEmail, campaign.contactList, campaign.status].some(
      (text) => contains(text, phrase),
    )
  ) {
    return true;
  }
  return campaign.recipientSnapshot.some(
    (entry) => contains(entry.email, phrase) || contains(entry.firstName, phrase) || contains(entry.lastName, phrase) || contains(entry.company, phrase),
  );
}

export function visibleCampaigns(campaigns: readonly Campaign[], filter: StatusFilter, search: string): Campaign[] {
  return campaigns.filter((campaign) => (filter === 'all' || campaign.status === filter) && matchesSearch(campaign, search));
}

// The selection without ids of campaigns that no longer exist; the same set when nothing went.
export function presentSelection(selected: ReadonlySet<string>, campaigns: readonly Campaign[]): ReadonlySet<string> {
  if (selected.size === 0) return selected;
  const ids = new Set(campaigns.map((campaign) => campaign.id));
  const kept = [...selected].filter((id) => ids.has(id));
  return kept.length === selected.size ? selected : new Set(kept);
}

export function allVisibleSelected(visible: readonly Campaign[], selected: ReadonlySet<string>): boolean {
  return visible.length > 0 && visible.every((campaign) => selected.has(campaign.id));
}

// "Select all visible" adds every visible campaign; "Clear visible" removes them.
export function toggleVisible(visible: readonly Campaign[], selected: ReadonlySet<string>): Set<string> {
  const next = new Set(selected);
  if (allVisibleSelected(visible, selected)) for (const campaign of visible) next.delete(campaign.id);
  else for (const campaign of visible) next.add(campaign.id);
  return next;
}

export function toggleOne(selected: ReadonlySet<string>, id: string, chosen: boolean): Set<string> {
  const next = new Set(selected);
  if (chosen) next.add(id);
  else next.delete(id);
  return next;
}

export function displayName(name: string): string {
  return name.trim() === '' ? 'Campaign' : name;
}

export const TOASTS = {
  created: (name: string) => ({ title: 'Campaign created', message: `${displayName(name)} is ready in your workspace.` }),
  updated: (name: string) => ({ title: 'Campaign updated', message: `${displayName(name)} was saved successfully.` }),
  deleted: () => ({ title: 'Campaign deleted', message: 'The campaign and its stored delivery report were removed.' }),
  duplicated: (name: string) => ({ title: 'Campaign duplicated', message: `${name} Copy was created as a draft.` }),
  paused: (name: string) => ({ title: 'Campaign paused', message: `${name} can be resumed whenever you are ready.` }),
  completed: (name: string) => ({ title: 'Campaign marked complete', message: `${name} is now in campaign history.` }),
  bulkDuplicated: (count: number) =>
    count === 1
      ? { title: 'Campaign duplicated', message: '1 selected campaign was duplicated as a draft.' }
      : { title: 'Campaigns duplicated', message: `${count} selected campaigns were duplicated as drafts.` },
  bulkDeleted: (count: number) =>
    count === 1
      ? { title: 'Campaign deleted', message: '1 selected campaign and its stored delivery report were removed.' }
      : { title: 'Campaigns deleted', message: `${count} selected campaigns and their stored delivery reports were removed.` },
};

export interface EmptyText {
  title: string;
  description: string;
  action: 'create' | 'clear-search' | null;
}

export function emptyStateText(total: number, search: string): EmptyText {
  if (total === 0) {
    return {
      title: 'No campaigns yet',
      description: 'Create your first campaign using a real template, sender account and contact list.',
      action: 'create',
    };
  }
  return {
    title: 'No campaigns match your filters',
    description: 'Change the selected status or clear the search phrase to see more campaigns.',
    action: search !== '' ? 'clear-search' : null,
  };
}

export function bulkDeleteHeading(count: number): string {
  return `Delete ${count} selected ${count === 1 ? 'campaign' : 'campaigns'}?`;
}

export function preflightHeading(ready: number, checked: number): string {
  return `${ready} of ${checked} senders are ready`;
}

// The final confirmation's account of what a start will do: how many recipients it sends to, of
// the campaign's whole audience, and from which senders ("Name <address>").
export function startConfirmationText(recipients: number, audience: number, senders: ReadonlyArray<{ name: string; email: string }>): string {
  const count = recipients.toLocaleString();
  const whom =
    recipients === audience
      ? `${count} ${audience === 1 ? 'recipient' : 'recipients'}`
      : `${count} of its ${audience.toLocaleString()} recipients`;
  const from = senders.map((sender) => (sender.name.trim() === '' ? sender.email : `${sender.name} <${sender.email}>`)).join(', ');
  return `Velmora will send this campaign to ${whom} from ${from}.`;
}

// The campaign's outcome after a run with issues; the sends in doubt (the server never confirmed
// them, so they may have been delivered) apart from the failed ones, when there are any.
export function partialSendAlert(outcomes: Pick<OutcomeCounts, 'accepted' | 'failed' | 'unconfirmed' | 'skipped'>): string {
  const lines = ['Campaign delivery finished with some issues.', '', `Sent: ${outcomes.accepted}`, `Failed: ${outcomes.failed}`];
  if (outcomes.unconfirmed > 0) lines.push(`May have been delivered: ${outcomes.unconfirmed}`);
  lines.push(`Skipped: ${outcomes.skipped}`);
  return lines.join('\n');
}

// The element that has focus takes typed text: Escape then belongs to it.
export function isTypingTarget(target: EventTarget | null): boolean {
  if (!target || typeof (target as Element).tagName !== 'string') return false;
  const element = target as HTMLElement;
  const tag = element.tagName.toLowerCase();
  return tag === 'input' || tag === 'textarea' || tag === 'select' || element.isContentEditable === true;
}
