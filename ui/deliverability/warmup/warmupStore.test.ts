import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { freshStorage } from '../../testing/storage';
import { senderAccount } from '../../testing/senderFixtures';
import { createWarmupStore } from './warmupStore';
import { WARMUP_STORAGE_KEY } from './warmupTypes';

const NOW = '2025-06-10T12:00:00.000Z';
const ann = senderAccount({ id: 'account-1-a', email: 'ann@example.com', warmupEnabled: true, dailyLimit: 200 });
const ben = senderAccount({ id: 'account-2-b', email: 'ben@example.com', dailyLimit: 20 });

function stored() {
  return JSON.parse(window.localStorage.getItem(WARMUP_STORAGE_KEY) ?? 'null');
}

beforeEach(() => {
  freshStorage();
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(new Date(NOW));
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('warm-up store', () => {
  it('ensureProfiles creates missing profiles with an activity each and drops those of deleted senders silently', () => {
    const store = createWarmupStore();
    store.getState().ensureProfiles([ann, ben]);
    const { profiles, activities } = store.getState();
    expect(profiles[ann.id]).toMatchObject({ enabled: true, maximumDailyTarget: 100, startVolume: 5, dailyIncrease: 3, completedToday: 0, lastActivityDate: '2025-06-10' });
    expect(profiles[ben.id]).toMatchObject({ enabled: false, maximumDailyTarget: 20 });
    expect(activities.map((entry) => [entry.type, entry.message])).toEqual([
      ['profile-created', 'Warm-up profile created for ben@example.com.'],
      ['profile-created', 'Warm-up profile created for ann@example.com.'],
    ]);
    expect(activities[0].id).toMatch(/^warmup-\d+-[0-9a-z]{0,6}$/);
    expect(stored()).toEqual({ state: { profiles, activities }, version: 2 });

    const before = store.getState();
    store.getState().ensureProfiles([ann, ben]);
    expect(store.getState()).toBe(before);
    store.getState().ensureProfiles([ann]);
    expect(Object.keys(store.getState().profiles)).toEqual([ann.id]);
    expect(store.getState().activities).toHaveLength(2);
  });

  it('updateProfile keeps the bounds and logs enabled, paused or settings-updated', () => {
    const store = createWarmupStore();
    store.getState().ensureProfiles([ann]);
    const cases: Array<[Parameters<ReturnType<typeof store.getState>['updateProfile']>[1], Record<string, unknown>, string]> = [
      [{ startVolume: 1 }, { startVolume: 1 }, 'Warm-up settings updated.'],
      [{ startVolume: 12 }, { startVolume: 12 }, 'Warm-up settings updated.'],
      [{ dailyIncrease: 0, maximumDailyTarget: -4, completedToday: -2 }, { dailyIncrease: 1, maximumDailyTarget: 1, completedToday: 0 }, 'Warm-up settings updated.'],
      [{ completedToday: 7, startVolume: Number.NaN }, { completedToday: 7, startVolume: 12 }, 'Warm-up settings updated.'],
      [{ enabled: false }, { enabled: false }, 'Warm-up paused.'],
      [{ enabled: false }, { enabled: false }, 'Warm-up settings updated.'],
      [{ enabled: true }, { enabled: true }, 'Warm-up enabled.'],
    ];
    for (const [changes, expected, message] of cases) {
      store.getState().updateProfile(ann.id, changes);
      expect(store.getState().profiles[ann.id]).toMatchObject(expected);
      expect(store.getState().activities[0].message).toBe(message);
    }
    const before = store.getState();
    store.getState().updateProfile('account-unknown', { startVolume: 9 });
    expect(store.getState()).toBe(before);
  });

  it('keeps the newest 100 activities', () => {
    const store = createWarmupStore();
    store.getState().ensureProfiles([ann]);
    for (let index = 0; index < 120; index += 1) store.getState().updateProfile(ann.id, { completedToday: index });
    expect(store.getState().activities).toHaveLength(100);
    expect(store.getState().activities.every((entry) => entry.type === 'settings-updated')).toBe(true);
  });

  it('resetToday clears the count of profiles from an earlier UTC day only', () => {
    const store = createWarmupStore();
    store.getState().ensureProfiles([ann, ben]);
    store.getState().updateProfile(ann.id, { completedToday: 4 });
    store.getState().resetToday();
    expect(store.getState().profiles[ann.id].completedToday).toBe(4);
    vi.setSystemTime(new Date('2025-06-11T00:00:01.000Z'));
    store.getState().resetToday();
    expect(store.getState().profiles[ann.id]).toMatchObject({ completedToday: 0, lastActivityDate: '2025-06-11', updatedAt: '2025-06-11T00:00:01.000Z' });
    expect(store.getState().profiles[ben.id].lastActivityDate).toBe('2025-06-11');
  });

  it('profiles survive a restart; a stored value of another version is not read', () => {
    const first = createWarmupStore();
    first.getState().ensureProfiles([ann]);
    first.getState().updateProfile(ann.id, { startVolume: 9 });
    expect(createWarmupStore().getState().profiles).toEqual(first.getState().profiles);

    window.localStorage.setItem(WARMUP_STORAGE_KEY, JSON.stringify({ state: { profiles: first.getState().profiles, activities: [] }, version: 1 }));
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const other = createWarmupStore();
    expect(other.getState().profiles).toEqual({});
    expect(other.getState().activities).toEqual([]);
  });
});
