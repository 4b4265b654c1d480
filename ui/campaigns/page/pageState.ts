// The Campaigns page's own state that outlives an opening of the page: the campaigns with a run
// in progress, the retries under way, the senders being synced and the dialog a run or a start
// request left for the user. Not persisted.

import { createStore, type StoreApi } from 'zustand/vanilla';
import type { SenderAccount } from '../../senders';

export interface SenderPreflightEntry {
  account: SenderAccount;
  ready: boolean;
  message: string;
}

export type CampaignNotice =
  // `paused`: a run that paused itself (its senders, or what it could not record), not a start
  // that was refused.
  | { kind: 'cannot-start'; campaignId: string; campaignName: string; message: string; paused?: boolean }
  | {
      kind: 'preflight';
      campaignId: string;
      campaignName: string;
      healthyAccounts: SenderPreflightEntry[];
      unhealthyAccounts: SenderPreflightEntry[];
    }
  // The stored report cannot account for `unaccounted` recipients: the user decides whether the
  // run sends to them or starts over; `accountIds` are the senders the start was going to use.
  | { kind: 'report-gap'; campaignId: string; campaignName: string; message: string; unaccounted: number; accountIds: string[] }
  | {
      kind: 'confirm-start';
      campaignId: string;
      campaignName: string;
      // Recipients the run will send to, of the campaign's whole audience.
      recipients: number;
      audience: number;
      senders: SenderAccount[];
    };

// The dialogs that hold a start request under way until the user answers them.
export function holdsStart(notice: CampaignNotice | null): notice is Extract<CampaignNotice, { kind: 'preflight' | 'confirm-start' }> {
  return notice?.kind === 'preflight' || notice?.kind === 'confirm-start';
}

export interface CampaignsPageState {
  runningIds: readonly string[];
  retryingRecordIds: readonly string[];
  retryingAll: boolean;
  retryMessage: string | null;
  syncingSenderIds: readonly string[];
  notice: CampaignNotice | null;
}

export function createPageState(): StoreApi<CampaignsPageState> {
  return createStore<CampaignsPageState>(() => ({
    runningIds: [],
    retryingRecordIds: [],
    retryingAll: false,
    retryMessage: null,
    syncingSenderIds: [],
    notice: null,
  }));
}

export function withId(ids: readonly string[], id: string): readonly string[] {
  return ids.includes(id) ? ids : [...ids, id];
}

export function withoutId(ids: readonly string[], id: string): readonly string[] {
  return ids.includes(id) ? ids.filter((each) => each !== id) : ids;
}
