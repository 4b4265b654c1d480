// What the Warm-up page shows, computed from the senders, their profiles and plans.
import type { SenderAccount } from '../../senders/types';
import { computeWarmupPlan } from './warmupPlan';
import type { WarmupPlan, WarmupProfile } from './warmupTypes';

export interface WarmupCard {
  sender: SenderAccount;
  profile: WarmupProfile;
  plan: WarmupPlan;
}

export interface WarmupSummary {
  activeProfiles: number;
  plannedToday: number;
  completedToday: number;
  averageReputation: number;
  highRiskSenders: number;
}

// One card per sender that has a profile, in the sender store's order.
export function warmupCards(senders: readonly SenderAccount[], profiles: Readonly<Record<string, WarmupProfile>>, now: Date): WarmupCard[] {
  const cards: WarmupCard[] = [];
  for (const sender of senders) {
    const profile = profiles[sender.id];
    if (profile) cards.push({ sender, profile, plan: computeWarmupPlan(sender, profile, now) });
  }
  return cards;
}

export function warmupSummary(cards: readonly WarmupCard[]): WarmupSummary {
  const enabled = cards.filter((card) => card.profile.enabled);
  const reputation = cards.reduce((sum, card) => sum + card.plan.reputationScore, 0);
  return {
    activeProfiles: enabled.length,
    plannedToday: enabled.reduce((sum, card) => sum + card.plan.dailyTarget, 0),
    completedToday: cards.reduce((sum, card) => sum + card.profile.completedToday, 0),
    averageReputation: cards.length === 0 ? 0 : Math.round(reputation / cards.length),
    highRiskSenders: cards.filter((card) => card.plan.riskLevel === 'high' || card.plan.riskLevel === 'critical').length,
  };
}

// "at-risk" → "At Risk": words split at hyphens, each capitalised, joined by a blank.
export function titleCase(value: string): string {
  return value
    .split('-')
    .map((word) => (word === '' ? word : word[0].toUpperCase() + word.slice(1)))
    .join(' ');
}

// A schedule date (YYYY-MM-DD, UTC) as two-digit day and short month, "10 Jun".
export function scheduleDateLabel(date: string): string {
  const time = new Date(`${date}T00:00:00.000Z`);
  return Number.isNaN(time.getTime()) ? date : time.toLocaleDateString('en-IN', { day: '2-digit', month: 'short', timeZone: 'UTC' });
}

// A number field's text as the value to store: empty or unreadable is 0 (the store raises it to
// the field's minimum).
export function fieldNumber(text: string): number {
  const value = Number(text);
  return text.trim() === '' || !Number.isFinite(value) ? 0 : value;
}
