import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { campaignStorage } from '../platform/storage';
import { databaseEntries, freshStorage, putDatabaseEntry } from '../testing/storage';
import { createCampaignStore } from './campaignStore';
import { isStoredCampaign, migrateCampaign } from './migration';
import { systemTimeZone } from './normalize';
import { campaignInput, recipient } from '../testing/campaignFixtures';
import { CAMPAIGN_STORAGE_KEY } from './types';

async function loadedStore() {
  const store = createCampaignStore();
  await store.persist.whenHydrated();
  return store;
}

beforeEach(() => freshStorage());
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('campaign actions', () => {
  it('addCampaign makes a draft or a scheduled campaign, first in the list', async () => {
    const store = await loadedStore();
    const draftId = store.getState().addCampaign(campaignInput({ name: 'Draft' }));
    const scheduledId = store.getState().addCampaign(campaignInput({ name: 'Later', scheduledAt: '2030-01-01T09:00:00Z' }));
    const [first, second] = store.getState().campaigns;
    expect(first).toMatchObject({ id: scheduledId, name: 'Later', status: 'scheduled', scheduledAt: '2030-01-01T09:00:00.000Z' });
    expect(second).toMatchObject({ id: draftId, status: 'draft' });
    expect(draftId).toMatch(/^campaign-\d+-[0-9a-z]{0,6}$/);
    expect(first.createdAt).toBe(first.updatedAt);
    expect(isStoredCampaign(first)).toBe(true);
  });

  it('an unparseable schedule stores null and makes a draft', async () => {
    const store = await loadedStore();
    store.getState().addCampaign(campaignInput({ scheduledAt: 'soon' }));
    expect(store.getState().campaigns[0]).toMatchObject({ scheduledAt: null, status: 'draft' });
  });

  it('one snapshot entry per address, the first, trimmed and lower-cased', async () => {
    const store = await loadedStore();
    store.getState().addCampaign(campaignInput({ recipientSnapshot: [recipient(' Ann@X.io ', { firstName: 'First' }), recipient('ann@x.io', { firstName: 'Second' })] }));
    const [campaign] = store.getState().campaigns;
    expect(campaign.recipientSnapshot).toEqual([expect.objectContaining({ email: 'ann@x.io', firstName: 'First' })]);
    expect(campaign.recipientCount).toBe(1);
  });

  it.each([
    ['active without a schedule becomes a draft', 'active', null, 'draft'],
    ['paused with a schedule becomes scheduled', 'paused', '2030-01-01T00:00:00Z', 'scheduled'],
    ['completed stays completed', 'completed', '2030-01-01T00:00:00Z', 'completed'],
  ] as const)('updateCampaign: %s', async (_case, before, scheduledAt, after) => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date('2025-01-01T00:00:00Z'));
    const store = await loadedStore();
    const id = store.getState().addCampaign(campaignInput());
    store.getState().updateCampaignStatus(id, before);
    vi.setSystemTime(new Date('2025-01-02T00:00:00Z'));
    store.getState().updateCampaign(id, campaignInput({ name: ' Renamed ', scheduledAt }));
    expect(store.getState().campaigns[0]).toMatchObject({ id, name: 'Renamed', status: after, createdAt: '2025-01-01T00:00:00.000Z', updatedAt: '2025-01-02T00:00:00.000Z' });
  });

  it('actions on an unknown id change nothing', async () => {
    const store = await loadedStore();
    store.getState().addCampaign(campaignInput());
    const before = store.getState().campaigns;
    store.getState().updateCampaign('campaign-nope', campaignInput({ name: 'X' }));
    store.getState().updateCampaignStatus('campaign-nope', 'active');
    store.getState().deleteCampaign('campaign-nope');
    expect(store.getState().duplicateCampaign('campaign-nope')).toBeNull();
    expect(store.getState().campaigns).toBe(before);
  });

  it('duplicating Launch gives a draft Launch Copy without schedule, first in the list', async () => {
    const store = await loadedStore();
    const id = store.getState().addCampaign(campaignInput({ name: 'Launch', scheduledAt: '2030-01-01T00:00:00Z', recipientSnapshot: [recipient('a@x.io', { tags: ['t'] })] }));
    store.getState().addCampaign(campaignInput({ name: 'Other' }));
    const copyId = store.getState().duplicateCampaign(id);
    const [copy, , original] = store.getState().campaigns;
    expect(copy).toMatchObject({ id: copyId, name: 'Launch Copy', status: 'draft', scheduledAt: null, audienceSnapshotCreatedAt: original.audienceSnapshotCreatedAt });
    expect(copy.id).not.toBe(id);
    expect(copy.recipientSnapshot).toEqual(original.recipientSnapshot);
    expect(copy.recipientSnapshot[0].tags).not.toBe(original.recipientSnapshot[0].tags);
    expect(copy.senderPoolAccountIds).not.toBe(original.senderPoolAccountIds);
  });

  it('deleteCampaign removes the campaign and its stored entry', async () => {
    const store = await loadedStore();
    const id = store.getState().addCampaign(campaignInput());
    await store.persist.flush();
    store.getState().deleteCampaign(id);
    await store.persist.flush();
    expect(store.getState().campaigns).toEqual([]);
    const entries = await databaseEntries();
    expect(entries.has(`${CAMPAIGN_STORAGE_KEY}/${id}`)).toBe(false);
    expect(JSON.parse(entries.get(CAMPAIGN_STORAGE_KEY) as string).parts).toEqual([]);
  });
});

describe('stored campaigns', () => {
  it('keep one entry per campaign in its own shape, listed by the manifest newest first', async () => {
    const store = await loadedStore();
    const older = store.getState().addCampaign(campaignInput({ name: 'Older' }));
    const newer = store.getState().addCampaign(campaignInput({ name: 'Newer' }));
    await store.persist.flush();
    const entries = await databaseEntries();
    expect(JSON.parse(entries.get(CAMPAIGN_STORAGE_KEY) as string)).toEqual({
      version: 8,
      fields: {},
      parts: [`${CAMPAIGN_STORAGE_KEY}/${newer}`, `${CAMPAIGN_STORAGE_KEY}/${older}`],
    });
    expect(JSON.parse(entries.get(`${CAMPAIGN_STORAGE_KEY}/${older}`) as string)).toEqual(store.getState().campaigns[1]);

    const reloaded = await loadedStore();
    expect(reloaded.getState().campaigns).toEqual(store.getState().campaigns);
  });

  it('a status change rewrites only that campaign', async () => {
    const store = await loadedStore();
    const ids = [1, 2, 3].map((n) => store.getState().addCampaign(campaignInput({ name: `C${n}` })));
    await store.persist.flush();
    const commit = vi.spyOn(campaignStorage, 'commitParts');
    store.getState().updateCampaignStatus(ids[1], 'active');
    await store.persist.flush();
    expect(commit).toHaveBeenCalledTimes(1);
    expect(commit.mock.calls[0][1].put.map(([key]) => key)).toEqual([`${CAMPAIGN_STORAGE_KEY}/${ids[1]}`]);
  });

  it('a version 7 state loads as single-sender campaigns with the primary as pool and failover on, written back as 8', async () => {
    const legacy = {
      id: 'campaign-1-abc',
      name: 'Old',
      subject: 'S',
      attachments: [],
      senderAccountId: 'account-9',
      senderName: 'Ops',
      senderEmail: 'ops@x.io',
      contactList: 'L',
      recipientCount: 0,
      status: 'paused',
      createdAt: '2024-01-01T00:00:00.000Z',
      updatedAt: '2024-01-01T00:00:00.000Z',
    };
    await putDatabaseEntry(CAMPAIGN_STORAGE_KEY, JSON.stringify({ state: { campaigns: [legacy] }, version: 7 }));
    const store = await loadedStore();
    expect(store.getState().campaigns).toEqual([
      {
        ...legacy,
        templateId: null,
        templateName: 'Legacy campaign content',
        previewText: '',
        plainTextContent: '',
        htmlContent: '',
        templateFormat: 'plain-text',
        mergeTags: [],
        sendingMode: 'single',
        senderPoolAccountIds: ['account-9'],
        senderRotationStrategy: 'round-robin',
        senderFailoverEnabled: true,
        contactListId: null,
        recipientSnapshot: [],
        audienceSnapshotCreatedAt: null,
        scheduledAt: null,
        scheduledTimezone: systemTimeZone(),
      },
    ]);
    await store.persist.flush();
    const entries = await databaseEntries();
    expect(JSON.parse(entries.get(CAMPAIGN_STORAGE_KEY) as string)).toMatchObject({ version: 8, parts: [`${CAMPAIGN_STORAGE_KEY}/campaign-1-abc`] });
  });

  it('a key-value item under the key is read when the database lacks it, copied, and removed by the next write', async () => {
    const campaign = { ...migrateCampaign({ id: 'campaign-2-x', name: 'From LS', subject: 's', attachments: [], senderName: '', senderEmail: '', contactList: '', recipientCount: 0, status: 'draft', createdAt: 'c', updatedAt: 'u' }) };
    localStorage.setItem(CAMPAIGN_STORAGE_KEY, JSON.stringify({ state: { campaigns: [campaign] }, version: 8 }));
    const store = await loadedStore();
    expect(store.getState().campaigns.map((item) => item.name)).toEqual(['From LS']);
    expect((await databaseEntries()).has(CAMPAIGN_STORAGE_KEY)).toBe(true);
    expect(localStorage.getItem(CAMPAIGN_STORAGE_KEY)).not.toBeNull();
    store.getState().addCampaign(campaignInput());
    await store.persist.flush();
    expect(localStorage.getItem(CAMPAIGN_STORAGE_KEY)).toBeNull();
  });

  it('a campaign of the wrong shape is set aside and the others load', async () => {
    const store = await loadedStore();
    store.getState().addCampaign(campaignInput({ name: 'Good' }));
    await store.persist.flush();
    const [good] = store.getState().campaigns;
    const bad = { ...good, id: 'campaign-3-bad', recipientSnapshot: 'everyone' };
    await putDatabaseEntry(`${CAMPAIGN_STORAGE_KEY}/campaign-3-bad`, JSON.stringify(bad));
    await putDatabaseEntry(CAMPAIGN_STORAGE_KEY, JSON.stringify({ version: 8, fields: {}, parts: [`${CAMPAIGN_STORAGE_KEY}/${good.id}`, `${CAMPAIGN_STORAGE_KEY}/campaign-3-bad`] }));
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const reloaded = await loadedStore();
    expect(reloaded.getState().campaigns.map((campaign) => campaign.id)).toEqual([good.id]);
    await reloaded.persist.flush();
    const aside = [...(await databaseEntries())].filter(([key]) => key.startsWith(`${CAMPAIGN_STORAGE_KEY}:kept-aside:`));
    expect(aside.map(([, value]) => JSON.parse(value as string))).toEqual([{ version: 8, rejected: [bad] }]);
  });

  it('a campaign added before the stored ones have loaded is kept with them', async () => {
    const store = await loadedStore();
    store.getState().addCampaign(campaignInput({ name: 'Stored' }));
    await store.persist.flush();
    const next = createCampaignStore();
    expect(next.persist.hasHydrated()).toBe(false);
    next.getState().addCampaign(campaignInput({ name: 'Early' }));
    await next.persist.whenHydrated();
    await next.persist.flush();
    expect(next.getState().campaigns.map((campaign) => campaign.name)).toEqual(['Early', 'Stored']);
    const again = await loadedStore();
    expect(again.getState().campaigns.map((campaign) => campaign.name)).toEqual(['Early', 'Stored']);
  });
});
