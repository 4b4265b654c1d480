import {
  createPersistedStore,
  isPlainObject,
  keyValueStateStorage,
  UnusableStoredState,
  type Checked,
  type SyncTextStorage,
} from '../platform/storage';
import { normalizeAppSettings, type AppSettings } from './appSettings';

export const settingsStorageKey = 'velmora-settings-v1';
export const settingsStorageVersion = 3;

export interface SettingsState {
  settings: AppSettings;
  // Replaces the whole record (the settings page hands over its edited copy).
  updateSettings: (settings: AppSettings) => void;
  resetSettings: () => void;
}

type PersistedSettings = Pick<SettingsState, 'settings'>;

// Stored settings that exist but are not an object cannot be read; the storage layer keeps them
// aside and the store starts from the defaults. Missing settings are simply the defaults.
function readableSettings(state: Record<string, unknown>): unknown {
  const settings = state.settings;
  if (settings !== undefined && !isPlainObject(settings)) {
    throw new UnusableStoredState('The stored settings are not an object.');
  }
  return settings;
}

// Any earlier version: the stored settings, completed with the defaults of today's fields.
export function migrateSettingsState(state: Record<string, unknown>): Record<string, unknown> {
  return { settings: normalizeAppSettings(readableSettings(state)) };
}

export function checkSettingsState(state: Record<string, unknown>): Checked<PersistedSettings> {
  return { state: { settings: normalizeAppSettings(readableSettings(state)) }, rejected: [] };
}

export function createSettingsStore(storage: SyncTextStorage = keyValueStateStorage) {
  return createPersistedStore<SettingsState, PersistedSettings>(
    (set) => ({
      // A fresh copy of the defaults each time, so no caller can change the shared record.
      settings: normalizeAppSettings(undefined),
      updateSettings: (settings) => set({ settings }),
      resetSettings: () => set({ settings: normalizeAppSettings(undefined) }),
    }),
    {
      name: settingsStorageKey,
      version: settingsStorageVersion,
      label: 'settings',
      backend: { kind: 'key-value', storage },
      partialize: (state) => ({ settings: state.settings }),
      migrate: (state) => migrateSettingsState(state),
      check: checkSettingsState,
      merge: (stored, current) => ({ ...current, settings: normalizeAppSettings(stored.settings) }),
    },
  );
}

export const useSettingsStore = createSettingsStore();
