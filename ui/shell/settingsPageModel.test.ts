import { describe, expect, it } from 'vitest';
import { normalizeAppSettings } from '../settings/appSettings';
import {
  delaySecondsFromInput,
  draftOf,
  formatSettingsDate,
  installOutcomeMessage,
  isDraftDirty,
  maxAttemptsFromInput,
  numberFieldText,
  releaseStatusLine,
} from './settingsPageModel';

describe('number fields', () => {
  it.each([
    ['5', 5],
    ['70', 70],
    ['2.5', 2.5],
    ['', 0],
    ['abc', 0],
    ['-3', 0],
  ])('delay %j stores %d', (typed, stored) => {
    expect(delaySecondsFromInput(typed)).toBe(stored);
  });

  it.each([
    ['3', 3],
    ['25', 25],
    ['', 1],
    ['x', 1],
    ['0', 1],
    ['-2', 1],
  ])('maximum attempts %j stores %d', (typed, stored) => {
    expect(maxAttemptsFromInput(typed)).toBe(stored);
  });
});

describe('draft', () => {
  it('is a deep copy that is dirty exactly when its JSON differs', () => {
    const stored = normalizeAppSettings(undefined);
    const draft = draftOf(stored);
    expect(draft).toEqual(stored);
    expect(isDraftDirty(draft, stored)).toBe(false);
    draft.updates.channel = 'beta';
    expect(stored.updates.channel).toBe('stable');
    expect(isDraftDirty(draft, stored)).toBe(true);
    draft.updates.channel = 'stable';
    expect(isDraftDirty(draft, stored)).toBe(false);
  });
});

describe('formatSettingsDate', () => {
  it.each([
    [null, 'Not available'],
    [undefined, 'Not available'],
    ['', 'Not available'],
    ['next Tuesday', 'next Tuesday'],
  ])('%j reads %j', (text, shown) => {
    expect(formatSettingsDate(text)).toBe(shown);
  });

  it('shows a time as a medium date with a short time in en-IN', () => {
    const text = '2030-01-02T03:04:05.000Z';
    expect(formatSettingsDate(text)).toBe(new Intl.DateTimeFormat('en-IN', { dateStyle: 'medium', timeStyle: 'short' }).format(new Date(text)));
    expect(formatSettingsDate(text)).toMatch(/2030/);
  });
});

describe('releaseStatusLine', () => {
  const release = { version: '0.2.0', mandatory: false };
  it.each([
    ['unknown', '0.1.4', null, null, null, null],
    ['checking', '0.1.4', null, null, null, null],
    ['up-to-date', '0.1.4', release, null, null, { text: 'Velmora 0.1.4 is up to date.', tone: 'success' }],
    ['up-to-date', '', null, null, null, { text: 'Velmora Loading… is up to date.', tone: 'success' }],
    ['not-published', '0.1.4', null, 'None', 'RELEASE_NOT_FOUND', { text: 'No published release is available for this desktop target yet.', tone: 'neutral' }],
    ['available', '0.1.4', release, null, null, { text: 'Velmora 0.2.0 is available.', tone: 'neutral' }],
    ['mandatory', '0.1.4', release, null, null, { text: 'Velmora 0.2.0 is a mandatory update.', tone: 'danger' }],
    ['error', '0.1.4', null, 'Offline.', 'RELEASE_NETWORK_ERROR', { text: 'Offline. (RELEASE_NETWORK_ERROR)', tone: 'danger' }],
    ['error', '0.1.4', null, null, null, { text: 'Update check failed.', tone: 'danger' }],
  ] as const)('%s', (status, version, latest, message, code, line) => {
    expect(releaseStatusLine(status, version, latest, message, code)).toEqual(line);
  });
});

describe('installOutcomeMessage', () => {
  it.each([
    [{ success: false, updateAvailable: false, message: 'Bad signature.' }, 'Automatic update failed: Bad signature. You can still use the manual download option.'],
    [{ success: true, updateAvailable: false }, 'The signed updater reports that Velmora is already up to date.'],
    [{ success: true, updateAvailable: true, version: '0.2.0' }, 'Velmora 0.2.0 was installed. Relaunching…'],
  ])('%o', (result, message) => {
    expect(installOutcomeMessage(result)).toBe(message);
  });
});

describe('numberFieldText', () => {
  it.each([
    ['nothing typed shows the value', null, 3, maxAttemptsFromInput, '3'],
    ['an emptied field standing for the rule\'s 1 stays empty', '', 1, maxAttemptsFromInput, ''],
    ['a partial number stays as typed', '0.', 0, delaySecondsFromInput, '0.'],
    ['a number below the floor stays as typed', '-4', 0, delaySecondsFromInput, '-4'],
    ['text no longer standing for the value (a reset) shows the value', '7', 3, maxAttemptsFromInput, '3'],
  ] as const)('%s', (_label, typed, value, rule, shown) => {
    expect(numberFieldText(typed, value, rule)).toBe(shown);
  });
});
