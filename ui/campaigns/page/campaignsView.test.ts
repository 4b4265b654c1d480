import { describe, expect, it } from 'vitest';
import { normalizeCampaignInput } from '../../campaignDomain/normalize';
import { recipient } from '../../testing/campaignFixtures';
import type { Campaign } from '../../campaignDomain/types';
import {
  bulkDeleteHeading,
  campaignFigures,
  emptyStateText,
  filterCounts,
  isTypingTarget,
  presentSelection,
  startConfirmationText,
  toggleVisible,
  visibleCampaigns,
} from './campaignsView';
import { pageCampaign } from '../../testing/campaignsPageHarness';

function campaign(id: string, fields: Partial<Campaign> = {}): Campaign {
  const at = '2025-03-01T00:00:00.000Z';
  return { id, ...normalizeCampaignInput(pageCampaign(['r1@example.com']), at), status: 'draft', createdAt: at, updatedAt: at, ...fields };
}

const LIST = [
  campaign('c1', { name: 'Spring Launch', status: 'active' }),
  campaign('c2', { name: 'Follow-up', status: 'paused', templateName: 'Nudge', subject: 'Quick question' }),
  campaign('c3', { name: 'Webinar', status: 'scheduled', senderName: 'Priya', senderEmail: 'priya@acme.test', contactList: 'Partners' }),
  campaign('c4', { name: 'Quarterly', status: 'completed', recipientSnapshot: [recipient('zoe@example.com', { firstName: 'Zoë', lastName: 'Okafor', company: 'Globex' })] }),
  campaign('c5', { name: 'Draft idea' }),
];

describe('search and filter', () => {
  it.each([
    { filter: 'all' as const, search: '', ids: ['c1', 'c2', 'c3', 'c4', 'c5'] },
    { filter: 'paused' as const, search: '', ids: ['c2'] },
    { filter: 'all' as const, search: '  SPRING ', ids: ['c1'] },
    { filter: 'all' as const, search: 'nudge', ids: ['c2'] },
    { filter: 'all' as const, search: 'quick', ids: ['c2'] },
    { filter: 'all' as const, search: 'priya@', ids: ['c3'] },
    { filter: 'all' as const, search: 'partners', ids: ['c3'] },
    { filter: 'all' as const, search: 'okafor', ids: ['c4'] },
    { filter: 'all' as const, search: 'globex', ids: ['c4'] },
    { filter: 'all' as const, search: 'zoe@example', ids: ['c4'] },
    { filter: 'all' as const, search: 'completed', ids: ['c4'] },
    { filter: 'draft' as const, search: 'webinar', ids: [] },
  ])('$filter / "$search"', ({ filter, search, ids }) => {
    expect(visibleCampaigns(LIST, filter, search).map((each) => each.id)).toEqual(ids);
  });

  it('counts campaigns per filter and the summary figures', () => {
    expect(filterCounts(LIST)).toEqual({ all: 5, draft: 1, scheduled: 1, active: 1, paused: 1, completed: 1 });
    expect(campaignFigures(LIST, () => true)).toEqual({ total: 5, active: 1, drafts: 1, scheduled: 1 });
    expect(campaignFigures(LIST, () => false).active).toBe(0);
  });
});

describe('selection', () => {
  it('selects and clears the visible campaigns and forgets campaigns that went', () => {
    const visible = LIST.slice(0, 2);
    const all = toggleVisible(visible, new Set(['c5']));
    expect([...all].sort()).toEqual(['c1', 'c2', 'c5']);
    expect([...toggleVisible(visible, all)]).toEqual(['c5']);
    const kept = new Set(['c1', 'gone']);
    expect([...presentSelection(kept, LIST)]).toEqual(['c1']);
    const unchanged = new Set(['c1']);
    expect(presentSelection(unchanged, LIST)).toBe(unchanged);
  });
});

describe('texts', () => {
  it('empty states and the bulk heading', () => {
    expect(emptyStateText(0, '')).toMatchObject({ title: 'No campaigns yet', action: 'create' });
    expect(emptyStateText(3, 'x')).toMatchObject({ title: 'No campaigns match your filters', action: 'clear-search' });
    expect(emptyStateText(3, '')).toMatchObject({ action: null });
    expect(bulkDeleteHeading(1)).toBe('Delete 1 selected campaign?');
    expect(bulkDeleteHeading(4)).toBe('Delete 4 selected campaigns?');
  });

  it('typing targets', () => {
    const editable = document.createElement('div');
    editable.contentEditable = 'true';
    document.body.append(editable);
    expect([document.createElement('input'), document.createElement('textarea'), document.createElement('select')].every(isTypingTarget)).toBe(true);
    expect(isTypingTarget(document.createElement('button'))).toBe(false);
    expect(isTypingTarget(null)).toBe(false);
    editable.remove();
  });
});

describe('the start confirmation text', () => {
  const ann = { name: 'Ann Lee', email: 'ann@acme.test' };
  const bo = { name: ' ', email: 'bo@acme.test' };
  it.each([
    { recipients: 300, audience: 300, senders: [ann], text: 'Velmora will send this campaign to 300 recipients from Ann Lee <ann@acme.test>.' },
    { recipients: 1, audience: 1, senders: [ann], text: 'Velmora will send this campaign to 1 recipient from Ann Lee <ann@acme.test>.' },
    { recipients: 60, audience: 100, senders: [ann, bo], text: 'Velmora will send this campaign to 60 of its 100 recipients from Ann Lee <ann@acme.test>, bo@acme.test.' },
  ])('$text', ({ recipients, audience, senders, text }) => {
    expect(startConfirmationText(recipients, audience, senders)).toBe(text);
  });
});
