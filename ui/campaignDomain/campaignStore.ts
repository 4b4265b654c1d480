import {
  campaignStorage,
  createPersistedStore,
  isPlainObject,
  newestIdFirst,
  recordListLayout,
  type IndexedDbStateStorage,
  type PersistedStore,
} from '../platform/storage';
import { checkCampaignState, migrateCampaignState, type CampaignPersistedState } from './migration';
import { createCampaignId, duplicateOf, normalizeCampaignInput, statusForSchedule } from './normalize';
import { CAMPAIGN_STORAGE_KEY, CAMPAIGN_STORAGE_VERSION, type Campaign, type CampaignInput, type CampaignStatus } from './types';

export interface CampaignStoreState {
  campaigns: Campaign[];
  addCampaign: (input: CampaignInput) => string;
  updateCampaign: (id: string, input: CampaignInput) => void;
  deleteCampaign: (id: string) => void;
  // Returns the id of the copy, or null for an unknown id.
  duplicateCampaign: (id: string) => string | null;
  updateCampaignStatus: (id: string, status: CampaignStatus) => void;
}

// Every action is a function of the state it is given (ids and times are fixed beforehand), so a
// change made while the stored campaigns are still loading is replayed over them unchanged.
export function createCampaignStore(storage: IndexedDbStateStorage = campaignStorage): PersistedStore<CampaignStoreState> {
  return createPersistedStore<CampaignStoreState, CampaignPersistedState>(
    (set, get) => ({
      campaigns: [],
      addCampaign(input) {
        const now = new Date();
        const at = now.toISOString();
        const fields = normalizeCampaignInput(input, at);
        const campaign: Campaign = {
          id: createCampaignId(now.getTime()),
          ...fields,
          status: statusForSchedule(fields.scheduledAt),
          createdAt: at,
          updatedAt: at,
        };
        set((state) => ({ campaigns: [campaign, ...state.campaigns] }));
        return campaign.id;
      },
      updateCampaign(id, input) {
        const at = new Date().toISOString();
        const fields = normalizeCampaignInput(input, at);
        set((state) =>
          state.campaigns.some((campaign) => campaign.id === id)
            ? {
                campaigns: state.campaigns.map((campaign) =>
                  campaign.id === id
                    ? {
                        ...campaign,
                        ...fields,
                        status: campaign.status === 'completed' ? 'completed' : statusForSchedule(fields.scheduledAt),
                        updatedAt: at,
                      }
                    : campaign,
                ),
              }
            : state,
        );
      },
      deleteCampaign(id) {
        set((state) =>
          state.campaigns.some((campaign) => campaign.id === id)
            ? { campaigns: state.campaigns.filter((campaign) => campaign.id !== id) }
            : state,
        );
      },
      duplicateCampaign(id) {
        const now = new Date();
        const copyId = createCampaignId(now.getTime());
        let found = get().campaigns.some((campaign) => campaign.id === id);
        set((state) => {
          const original = state.campaigns.find((campaign) => campaign.id === id);
          if (!original) return state;
          found = true;
          return { campaigns: [duplicateOf(original, copyId, now.toISOString()), ...state.campaigns] };
        });
        return found ? copyId : null;
      },
      updateCampaignStatus(id, status) {
        const at = new Date().toISOString();
        set((state) =>
          state.campaigns.some((campaign) => campaign.id === id)
            ? { campaigns: state.campaigns.map((campaign) => (campaign.id === id ? { ...campaign, status, updatedAt: at } : campaign)) }
            : state,
        );
      },
    }),
    {
      name: CAMPAIGN_STORAGE_KEY,
      version: CAMPAIGN_STORAGE_VERSION,
      label: 'campaigns',
      // One entry per campaign: "velmora-campaign-storage/<campaign id>" (manifest.ts).
      backend: {
        kind: 'partitioned',
        storage,
        layout: {
          ...recordListLayout<CampaignPersistedState>('campaigns', (record) =>
            isPlainObject(record) && typeof record.id === 'string' ? record.id : 'campaign',
          ),
          recoverOrder: newestIdFirst,
        },
      },
      partialize: (state) => ({ campaigns: state.campaigns }),
      migrate: (state) => migrateCampaignState(state),
      check: checkCampaignState,
    },
  );
}

export const useCampaignStore = createCampaignStore();
