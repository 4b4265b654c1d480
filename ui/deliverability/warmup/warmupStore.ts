// The warm-up planner's store: one profile per sender and the latest activities, in the web
// view's localStorage under its own key. No migration: a stored value of another version is not
// read (it is kept aside by the storage layer) and the store starts empty.

import { createPersistedStore, isPlainObject, keyValueStateStorage, UnusableStoredState, type Checked, type PersistedStore, type SyncTextStorage } from '../../platform/storage';
import type { SenderAccount } from '../../senders/types';
import { newWarmupProfile, utcDateKey } from './warmupPlan';
import {
  WARMUP_ACTIVITY_LIMIT,
  WARMUP_STORAGE_KEY,
  WARMUP_STORAGE_VERSION,
  type WarmupActivity,
  type WarmupActivityType,
  type WarmupProfile,
  type WarmupProfileChanges,
} from './warmupTypes';

export interface WarmupPersistedState {
  profiles: Record<string, WarmupProfile>;
  activities: WarmupActivity[];
}

export interface WarmupState extends WarmupPersistedState {
  ensureProfiles: (senders: readonly SenderAccount[]) => void;
  updateProfile: (accountId: string, changes: WarmupProfileChanges) => void;
  resetToday: () => void;
}

function activityId(now: Date): string {
  return `warmup-${now.getTime()}-${Math.random().toString(36).slice(2, 8)}`;
}

function activity(accountId: string, type: WarmupActivityType, message: string, now: Date): WarmupActivity {
  return { id: activityId(now), accountId, type, message, createdAt: now.toISOString() };
}

function withActivities(activities: readonly WarmupActivity[], added: readonly WarmupActivity[]): WarmupActivity[] {
  return [...added, ...activities].slice(0, WARMUP_ACTIVITY_LIMIT);
}

// A whole number of at least `least`; anything that is not a finite number keeps `previous`.
function atLeast(value: number | undefined, least: number, previous: number): number {
  if (typeof value !== 'number' || !Number.isFinite(value)) return previous;
  return Math.max(least, Math.floor(value));
}

const isNumber = (value: unknown) => typeof value === 'number' && Number.isFinite(value);
const isText = (value: unknown) => typeof value === 'string';

function isStoredProfile(value: unknown): value is WarmupProfile {
  if (!isPlainObject(value)) return false;
  return (
    isText(value.accountId) && typeof value.enabled === 'boolean' && isText(value.startedAt) && isNumber(value.startVolume) &&
    isNumber(value.dailyIncrease) && isNumber(value.maximumDailyTarget) && isNumber(value.completedToday) &&
    isText(value.lastActivityDate) && isText(value.createdAt) && isText(value.updatedAt)
  );
}

function isStoredActivity(value: unknown): value is WarmupActivity {
  return isPlainObject(value) && isText(value.id) && isText(value.accountId) && isText(value.type) && isText(value.message) && isText(value.createdAt);
}

export function checkWarmupState(state: Record<string, unknown>): Checked<WarmupPersistedState> {
  const checked: Partial<WarmupPersistedState> = {};
  const rejected: unknown[] = [];
  if (state.profiles !== undefined) {
    if (!isPlainObject(state.profiles)) throw new UnusableStoredState('The stored "profiles" is not an object.');
    const profiles: Record<string, WarmupProfile> = {};
    for (const [id, profile] of Object.entries(state.profiles)) {
      if (isStoredProfile(profile) && profile.accountId === id) profiles[id] = profile;
      else rejected.push(profile);
    }
    checked.profiles = profiles;
  }
  if (state.activities !== undefined) {
    if (!Array.isArray(state.activities)) throw new UnusableStoredState('The stored "activities" is not a list.');
    checked.activities = state.activities.filter((entry) => {
      const ok = isStoredActivity(entry);
      if (!ok) rejected.push(entry);
      return ok;
    });
  }
  return { state: checked, rejected };
}

export function createWarmupStore(storage: SyncTextStorage = keyValueStateStorage): PersistedStore<WarmupState> {
  return createPersistedStore<WarmupState, WarmupPersistedState>(
    (set) => ({
      profiles: {},
      activities: [],

      ensureProfiles(senders) {
        const now = new Date();
        set((state) => {
          const ids = new Set(senders.map((sender) => sender.id));
          const created: WarmupActivity[] = [];
          const profiles: Record<string, WarmupProfile> = {};
          let changed = false;
          for (const [id, profile] of Object.entries(state.profiles)) {
            if (ids.has(id)) profiles[id] = profile;
            else changed = true;
          }
          for (const sender of senders) {
            if (profiles[sender.id]) continue;
            profiles[sender.id] = newWarmupProfile(sender, now);
            created.unshift(activity(sender.id, 'profile-created', `Warm-up profile created for ${sender.email}.`, now));
            changed = true;
          }
          return changed ? { profiles, activities: withActivities(state.activities, created) } : state;
        });
      },

      updateProfile(accountId, changes) {
        const now = new Date();
        set((state) => {
          const old = state.profiles[accountId];
          if (!old) return state;
          const enabled = typeof changes.enabled === 'boolean' ? changes.enabled : old.enabled;
          const profile: WarmupProfile = {
            ...old,
            enabled,
            startVolume: atLeast(changes.startVolume, 1, old.startVolume),
            dailyIncrease: atLeast(changes.dailyIncrease, 1, old.dailyIncrease),
            maximumDailyTarget: atLeast(changes.maximumDailyTarget, 1, old.maximumDailyTarget),
            completedToday: atLeast(changes.completedToday, 0, old.completedToday),
            updatedAt: now.toISOString(),
          };
          const logged =
            enabled !== old.enabled
              ? activity(accountId, enabled ? 'enabled' : 'paused', `Warm-up ${enabled ? 'enabled' : 'paused'}.`, now)
              : activity(accountId, 'settings-updated', 'Warm-up settings updated.', now);
          return { profiles: { ...state.profiles, [accountId]: profile }, activities: withActivities(state.activities, [logged]) };
        });
      },

      resetToday() {
        const now = new Date();
        const today = utcDateKey(now);
        set((state) => {
          let profiles: Record<string, WarmupProfile> | null = null;
          for (const [id, profile] of Object.entries(state.profiles)) {
            if (profile.lastActivityDate === today) continue;
            profiles ??= { ...state.profiles };
            profiles[id] = { ...profile, completedToday: 0, lastActivityDate: today, updatedAt: now.toISOString() };
          }
          return profiles ? { profiles } : state;
        });
      },
    }),
    {
      name: WARMUP_STORAGE_KEY,
      version: WARMUP_STORAGE_VERSION,
      label: 'warm-up plans',
      backend: { kind: 'key-value', storage },
      partialize: ({ profiles, activities }) => ({ profiles, activities }),
      check: checkWarmupState,
    },
  );
}

export const useWarmupStore = createWarmupStore();
