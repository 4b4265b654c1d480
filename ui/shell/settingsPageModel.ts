// The settings page's pure rules: the draft and its fields, the release status line, dates and
// the messages of its update installation.
import type { AppSettings } from '../settings/appSettings';
import type { ReleaseCheckStatus } from './releaseCheckStore';
import type { ReleaseInfo } from './releaseClient';
import type { UpdateInstallResult } from './updateInstaller';

export type SettingsSectionId = 'profile' | 'sending' | 'compliance' | 'notifications' | 'application' | 'updates' | 'about';

export const savedMessageMs = 2_400;
export const linkMessageMs = 5_000;
export const supportMessageMs = 6_000;
export const pageCheckDelayMs = 1_800;

// A deep copy the page may edit without touching the stored record.
export function draftOf(settings: AppSettings): AppSettings {
  return JSON.parse(JSON.stringify(settings)) as AppSettings;
}

export function isDraftDirty(draft: AppSettings, stored: AppSettings): boolean {
  return JSON.stringify(draft) !== JSON.stringify(stored);
}

function typedNumber(text: string): number | null {
  if (text.trim() === '') return null;
  const value = Number(text);
  return Number.isFinite(value) ? value : null;
}

// "Delay between emails (seconds)": the number typed, 0 when it is none, never below 0.
export function delaySecondsFromInput(text: string): number {
  return Math.max(0, typedNumber(text) ?? 0);
}

// "Maximum attempts": the number typed, 1 when it is none, never below 1.
export function maxAttemptsFromInput(text: string): number {
  return Math.max(1, typedNumber(text) ?? 1);
}

// What a number field shows: the text being typed as long as it stands for the draft's value
// (so "", "1." or "0.5" can be typed on the way to a number), else the draft's value.
export function numberFieldText(typed: string | null, value: number, fromInput: (text: string) => number): string {
  return typed !== null && fromInput(typed) === value ? typed : String(value);
}

const dateFormat = new Intl.DateTimeFormat('en-IN', { dateStyle: 'medium', timeStyle: 'short' });

export function formatSettingsDate(text: string | null | undefined): string {
  if (text === null || text === undefined || text === '') return 'Not available';
  const date = new Date(text);
  if (Number.isNaN(date.getTime())) return text;
  return dateFormat.format(date);
}

export interface ReleaseStatusLine {
  text: string;
  tone: 'success' | 'danger' | 'neutral';
}

export function releaseStatusLine(
  status: ReleaseCheckStatus,
  version: string,
  latestRelease: ReleaseInfo | null,
  errorMessage: string | null,
  errorCode: string | null,
): ReleaseStatusLine | null {
  const installed = version !== '' ? version : 'Loading…';
  switch (status) {
    case 'up-to-date':
      return { text: `Velmora ${installed} is up to date.`, tone: 'success' };
    case 'not-published':
      return { text: 'No published release is available for this desktop target yet.', tone: 'neutral' };
    case 'available':
      return { text: `Velmora ${latestRelease?.version ?? ''} is available.`, tone: 'neutral' };
    case 'mandatory':
      return { text: `Velmora ${latestRelease?.version ?? ''} is a mandatory update.`, tone: 'danger' };
    case 'error': {
      const message = errorMessage !== null && errorMessage !== '' ? errorMessage : 'Update check failed.';
      return { text: errorCode ? `${message} (${errorCode})` : message, tone: 'danger' };
    }
    default:
      return null;
  }
}

// The page's line after an installation attempt.
export function installOutcomeMessage(result: UpdateInstallResult): string {
  if (!result.success) return `Automatic update failed: ${result.message ?? ''} You can still use the manual download option.`;
  if (!result.updateAvailable) return 'The signed updater reports that Velmora is already up to date.';
  return `Velmora ${result.version ?? ''} was installed. Relaunching…`;
}
