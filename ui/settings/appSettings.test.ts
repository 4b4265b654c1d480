import { describe, expect, it } from 'vitest';
import { buildDefaultAppSettings, normalizeAppSettings, type AppSettings } from './appSettings';

const defaults = buildDefaultAppSettings('Europe/Lisbon');

function withDefaults(change: (settings: AppSettings) => void): AppSettings {
  const settings = structuredClone(defaults);
  change(settings);
  return settings;
}

describe('buildDefaultAppSettings', () => {
  it('holds every default field', () => {
    expect(defaults).toEqual({
      profile: { displayName: '', companyName: '', timezone: 'Europe/Lisbon', language: 'English' },
      sending: { defaultDelaySeconds: 1, maxAttempts: 3, stopOnAuthenticationError: true, stopOnRateLimit: true, defaultReplyTo: '' },
      compliance: {
        legalBusinessName: '',
        postalAddress: '',
        country: 'India',
        requireUnsubscribeFooter: true,
        suppressHardBounces: true,
        suppressReplies: true,
        requireImportConsent: true,
      },
      notifications: { campaignCompleted: true, campaignPaused: true, newReply: true, bounceDetected: true, senderHealthWarning: true },
      application: { theme: 'system', launchAtStartup: false, minimizeToTray: false, confirmBeforeCampaignStart: true },
      updates: { automaticChecks: true, channel: 'stable' },
    });
  });
});

describe('normalizeAppSettings', () => {
  it.each<[string, unknown, AppSettings]>([
    ['undefined', undefined, defaults],
    ['null', null, defaults],
    ['a number', 42, defaults],
    ['a text', 'settings', defaults],
    ['an array', [1, 2], defaults],
    ['an empty object', {}, defaults],
    ['a section that is not an object', { sending: 'fast', updates: [true] }, defaults],
    [
      'a section with one field keeps the other defaults',
      { sending: { maxAttempts: 5 } },
      withDefaults((s) => {
        s.sending.maxAttempts = 5;
      }),
    ],
    [
      'a missing updates section is all defaults',
      { application: { theme: 'dark' } },
      withDefaults((s) => {
        s.application.theme = 'dark';
      }),
    ],
    [
      'the product name as company is blanked, whatever its case and blanks',
      { profile: { companyName: '  VELMORA ', displayName: 'Asha' } },
      withDefaults((s) => {
        s.profile.displayName = 'Asha';
      }),
    ],
    [
      'another company name stays as stored',
      { profile: { companyName: ' Velmora Labs ' } },
      withDefaults((s) => {
        s.profile.companyName = ' Velmora Labs ';
      }),
    ],
    [
      'unknown sections are dropped',
      { legacy: { x: 1 }, updates: { channel: 'beta' } },
      withDefaults((s) => {
        s.updates.channel = 'beta';
      }),
    ],
  ])('%s', (_name, value, expected) => {
    expect(normalizeAppSettings(value, defaults)).toEqual(expected);
  });

  it('takes field types as stored', () => {
    const settings = normalizeAppSettings({ sending: { maxAttempts: '7' }, application: { theme: 'sepia' } }, defaults);
    expect(settings.sending.maxAttempts as unknown).toBe('7');
    expect(settings.application.theme as string).toBe('sepia');
  });

  it('never hands out the default sections themselves', () => {
    const settings = normalizeAppSettings(undefined, defaults);
    settings.updates.channel = 'beta';
    expect(defaults.updates.channel).toBe('stable');
  });
});
