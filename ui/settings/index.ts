// The application settings: their shape, defaults and store, read by every page that follows them.
export {
  buildDefaultAppSettings,
  defaultAppSettings,
  normalizeAppSettings,
  type AppSettings,
  type ApplicationSettings,
  type ComplianceSettings,
  type NotificationSettings,
  type ProfileSettings,
  type ReleaseChannel,
  type SendingSettings,
  type ThemePreference,
  type UpdateSettings,
} from './appSettings';
export { useSettingsStore, settingsStorageKey, settingsStorageVersion, type SettingsState } from './settingsStore';
