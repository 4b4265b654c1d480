import { isPlainObject } from '../kit';

export type ThemePreference = 'system' | 'light' | 'dark';

export type ReleaseChannel = 'stable' | 'beta';

export interface ProfileSettings {
  displayName: string;
  companyName: string;
  timezone: string;
  language: string;
}

export interface SendingSettings {
  defaultDelaySeconds: number;
  maxAttempts: number;
  stopOnAuthenticationError: boolean;
  stopOnRateLimit: boolean;
  defaultReplyTo: string;
}

export interface ComplianceSettings {
  legalBusinessName: string;
  postalAddress: string;
  country: string;
  requireUnsubscribeFooter: boolean;
  suppressHardBounces: boolean;
  suppressReplies: boolean;
  requireImportConsent: boolean;
}

export interface NotificationSettings {
  campaignCompleted: boolean;
  campaignPaused: boolean;
  newReply: boolean;
  bounceDetected: boolean;
  senderHealthWarning: boolean;
}

export interface ApplicationSettings {
  theme: ThemePreference;
  launchAtStartup: boolean;
  minimizeToTray: boolean;
  confirmBeforeCampaignStart: boolean;
}

export interface UpdateSettings {
  automaticChecks: boolean;
  channel: ReleaseChannel;
}

export interface AppSettings {
  profile: ProfileSettings;
  sending: SendingSettings;
  compliance: ComplianceSettings;
  notifications: NotificationSettings;
  application: ApplicationSettings;
  updates: UpdateSettings;
}

export const fallbackTimezone = 'Asia/Kolkata';

export function systemTimezone(): string {
  try {
    const zone = Intl.DateTimeFormat().resolvedOptions().timeZone;
    return typeof zone === 'string' && zone !== '' ? zone : fallbackTimezone;
  } catch {
    return fallbackTimezone;
  }
}

// Resolved once, when the interface layer loads.
const loadTimezone = systemTimezone();

export function buildDefaultAppSettings(timezone: string): AppSettings {
  return {
    profile: { displayName: '', companyName: '', timezone, language: 'English' },
    sending: {
      defaultDelaySeconds: 1,
      maxAttempts: 3,
      stopOnAuthenticationError: true,
      stopOnRateLimit: true,
      defaultReplyTo: '',
    },
    compliance: {
      legalBusinessName: '',
      postalAddress: '',
      country: 'India',
      requireUnsubscribeFooter: true,
      suppressHardBounces: true,
      suppressReplies: true,
      requireImportConsent: true,
    },
    notifications: {
      campaignCompleted: true,
      campaignPaused: true,
      newReply: true,
      bounceDetected: true,
      senderHealthWarning: true,
    },
    application: { theme: 'system', launchAtStartup: false, minimizeToTray: false, confirmBeforeCampaignStart: true },
    updates: { automaticChecks: true, channel: 'stable' },
  };
}

export const defaultAppSettings: AppSettings = buildDefaultAppSettings(loadTimezone);

// The product's own name was once stored as the company; it is not the user's company.
const productCompanyName = 'velmora';

// Turns any stored value into a complete record: each section is its defaults with the stored
// fields laid over them. Field types are taken as stored.
export function normalizeAppSettings(value: unknown, defaults: AppSettings = defaultAppSettings): AppSettings {
  const stored = isPlainObject(value) ? value : {};
  const section = <K extends keyof AppSettings>(key: K): AppSettings[K] => {
    const storedSection = stored[key];
    return { ...defaults[key], ...(isPlainObject(storedSection) ? storedSection : {}) } as AppSettings[K];
  };
  const settings: AppSettings = {
    profile: section('profile'),
    sending: section('sending'),
    compliance: section('compliance'),
    notifications: section('notifications'),
    application: section('application'),
    updates: section('updates'),
  };
  const companyName: unknown = settings.profile.companyName;
  if (typeof companyName === 'string' && companyName.trim().toLowerCase() === productCompanyName) {
    settings.profile = { ...settings.profile, companyName: '' };
  }
  return settings;
}
