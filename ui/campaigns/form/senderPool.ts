// Which senders a campaign draft would send with, and how much they may still send today.

import { checkReadiness, onSendDay, withCredential, type SenderAccount, type SenderReadiness } from '../../senders';
import type { CampaignInput } from '../../campaignDomain/types';

export type ReadinessById = ReadonlyMap<string, SenderReadiness>;

// Whether each SMTP sender's password is in the secure store, by account key, as the credential
// record last saw it; a sender not in it is judged by its record alone.
export type StoredCredentials = Readonly<Record<string, boolean>>;

// A sender's readiness as every view judges it: its record, and its stored password.
export function senderReadiness(account: SenderAccount, credentials: StoredCredentials = {}): SenderReadiness {
  return withCredential(checkReadiness(account), credentials);
}

export function readinessById(accounts: readonly SenderAccount[], credentials: StoredCredentials = {}): Map<string, SenderReadiness> {
  return new Map(accounts.map((account) => [account.id, senderReadiness(account, credentials)]));
}

// The senders as they will stand on the day the draft sends: a campaign scheduled for a later
// local day is judged by that day, when no sender has used any of its daily limit yet (as the
// campaign's own start check judges it); a draft, or a schedule later today, by today's sends.
export function accountsOnSendDay(accounts: readonly SenderAccount[], scheduledAt: string | null | undefined, now: Date): SenderAccount[] {
  return accounts.map((account) => onSendDay(account, scheduledAt, now));
}

export function isReady(readiness: ReadinessById, id: string): boolean {
  return readiness.get(id)?.ready === true;
}

type PoolDraft = Pick<CampaignInput, 'sendingMode' | 'senderAccountId' | 'senderPoolAccountIds'>;

// Single mode: the primary alone when it exists, ready or not. Pool mode: the ready accounts that
// are the primary or pool members, in the order of the account store.
export function activePool(draft: PoolDraft, accounts: readonly SenderAccount[], readiness: ReadinessById): SenderAccount[] {
  if (draft.sendingMode !== 'pool') {
    const primary = accounts.find((account) => account.id === draft.senderAccountId);
    return primary ? [primary] : [];
  }
  const members = new Set([draft.senderAccountId ?? '', ...(draft.senderPoolAccountIds ?? [])]);
  return accounts.filter((account) => members.has(account.id) && isReady(readiness, account.id));
}

export interface PoolFigures {
  dailyLimit: number;
  sentToday: number;
  remaining: number;
}

function count(value: number): number {
  return Number.isFinite(value) ? value : 0;
}

export function poolFigures(pool: readonly SenderAccount[]): PoolFigures {
  return pool.reduce<PoolFigures>(
    (sums, account) => ({
      dailyLimit: sums.dailyLimit + count(account.dailyLimit),
      sentToday: sums.sentToday + count(account.sentToday),
      remaining: sums.remaining + Math.max(0, count(account.dailyLimit) - count(account.sentToday)),
    }),
    { dailyLimit: 0, sentToday: 0, remaining: 0 },
  );
}
