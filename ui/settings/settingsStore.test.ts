import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createKeyValueStorage } from '../platform/storage';
import { defaultAppSettings, normalizeAppSettings, systemTimezone } from './appSettings';
import { createSettingsStore, settingsStorageKey } from './settingsStore';

function freshStore() {
  return createSettingsStore(createKeyValueStorage(() => window.localStorage));
}

function stored(): { state: { settings: Record<string, Record<string, unknown>> }; version: number } {
  return JSON.parse(window.localStorage.getItem(settingsStorageKey) ?? 'null');
}

function keptAside(): Array<[string, string | null]> {
  return Object.keys(window.localStorage)
    .filter((key) => key.startsWith(`${settingsStorageKey}:kept-aside:`))
    .map((key) => [key, window.localStorage.getItem(key)]);
}

beforeEach(() => {
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
});

afterEach(() => {
  window.localStorage.clear();
  vi.restoreAllMocks();
});

describe('useSettingsStore', () => {
  it('with nothing stored holds the defaults and writes nothing', () => {
    const store = freshStore();
    expect(store.getState().settings).toEqual(defaultAppSettings);
    expect(window.localStorage.getItem(settingsStorageKey)).toBeNull();
  });

  it('writes the whole settings under its key and version after a change', () => {
    const store = freshStore();
    const next = normalizeAppSettings({ application: { theme: 'dark' } });
    store.getState().updateSettings(next);
    expect(stored()).toEqual({ state: { settings: next }, version: 3 });
    expect(freshStore().getState().settings.application.theme).toBe('dark');
  });

  it('migrates a version 1 record without updates and writes it back as version 3', () => {
    window.localStorage.setItem(
      settingsStorageKey,
      JSON.stringify({ state: { settings: { profile: { displayName: 'Asha' }, application: { theme: 'light' } } }, version: 1 }),
    );
    const store = freshStore();
    const settings = store.getState().settings;
    expect(settings.updates).toEqual({ automaticChecks: true, channel: 'stable' });
    expect(settings.profile.displayName).toBe('Asha');
    expect(settings.application.theme).toBe('light');
    expect(stored().version).toBe(3);
    expect(stored().state.settings.updates).toEqual({ automaticChecks: true, channel: 'stable' });
  });

  it.each([
    ['a product-name company', { profile: { companyName: ' VELMORA ' } }, (s: ReturnType<typeof normalizeAppSettings>) => s.profile.companyName, ''],
    ['a partial sending section', { sending: { maxAttempts: 5 } }, (s: ReturnType<typeof normalizeAppSettings>) => s.sending, { ...defaultAppSettings.sending, maxAttempts: 5 }],
  ])('normalises %s on a same-version load without writing it back', (_name, settings, pick, expected) => {
    const text = JSON.stringify({ state: { settings }, version: 3 });
    window.localStorage.setItem(settingsStorageKey, text);
    expect(pick(freshStore().getState().settings)).toEqual(expected);
    expect(window.localStorage.getItem(settingsStorageKey)).toBe(text);
  });

  it.each([
    ['a value that is not JSON', '{not json'],
    ['settings that are not an object', JSON.stringify({ state: { settings: 'dark' }, version: 3 })],
    ['settings of an older version that are not an object', JSON.stringify({ state: { settings: [1] }, version: 2 })],
    ['a state that is not an object', JSON.stringify({ state: 7, version: 2 })],
    ['JSON null', 'null'],
  ])('loads %s as the defaults and keeps the unreadable text aside, never overwriting it', (_name, text) => {
    window.localStorage.setItem(settingsStorageKey, text);
    const store = freshStore();
    expect(store.getState().settings).toEqual(defaultAppSettings);
    const aside = keptAside();
    expect(aside.map(([, value]) => value)).toEqual([text]);

    store.getState().updateSettings(normalizeAppSettings({ application: { theme: 'dark' } }));
    expect(stored().state.settings.application.theme).toBe('dark');
    expect(keptAside()).toEqual(aside);
  });

  it('stored state without settings loads the defaults and keeps nothing aside', () => {
    window.localStorage.setItem(settingsStorageKey, JSON.stringify({ state: {}, version: 3 }));
    expect(freshStore().getState().settings).toEqual(defaultAppSettings);
    expect(keptAside()).toEqual([]);
  });

  it('resetSettings then a reload gives the defaults with the system time zone', () => {
    const store = freshStore();
    store.getState().updateSettings(normalizeAppSettings({ profile: { timezone: 'Pacific/Auckland' }, updates: { automaticChecks: false } }));
    store.getState().resetSettings();
    const reloaded = freshStore().getState().settings;
    expect(reloaded).toEqual(defaultAppSettings);
    expect(reloaded.profile.timezone).toBe(systemTimezone());
  });

  it('updateSettings replaces the whole record without checking it', () => {
    const store = freshStore();
    const odd = { ...defaultAppSettings, sending: { ...defaultAppSettings.sending, defaultDelaySeconds: -4 } };
    store.getState().updateSettings(odd);
    expect(store.getState().settings).toBe(odd);
  });
});
