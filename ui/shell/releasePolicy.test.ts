import { describe, expect, it, vi } from 'vitest';
import { evaluateReleasePolicy, releasePolicyFromAnswer } from './releasePolicy';
import type { ReleaseAnswer } from './releaseClient';

const at = '2030-01-01T00:00:00.000Z';

describe('releasePolicyFromAnswer', () => {
  it.each([
    ['the same version flagged mandatory', { version: '0.1.4', mandatory: true }, 'not-required'],
    ['a newer mandatory release', { version: '0.1.5', mandatory: true }, 'mandatory'],
    ['a newer optional release', { version: '0.2.0', mandatory: false }, 'not-required'],
    ['a minimum equal to the installed version', { version: '0.2.0', mandatory: false, minimum_supported_version: '0.1.4' }, 'not-required'],
    ['a minimum one patch above', { version: '0.2.0', mandatory: false, minimum_supported_version: '0.1.5' }, 'mandatory'],
    ['a minimum above but no newer release', { version: '0.1.4', mandatory: false, minimum_supported_version: '0.1.5' }, 'not-required'],
    ['an older mandatory release', { version: '0.1.3', mandatory: true }, 'not-required'],
  ])('%s is %s', (_name, release, status) => {
    const policy = releasePolicyFromAnswer({ success: true, release }, '0.1.4', at);
    expect(policy).toEqual({ status, release, errorCode: null, errorMessage: null, checkedAt: at });
  });

  it.each([
    [{ success: false, code: 'RELEASE_NOT_FOUND', message: 'None.' }, 'not-published', 'RELEASE_NOT_FOUND', 'None.'],
    [{ success: false, code: 'RELEASE_NETWORK_ERROR', message: 'Offline.' }, 'error', 'RELEASE_NETWORK_ERROR', 'Offline.'],
    [{ success: false }, 'error', null, null],
  ] as [ReleaseAnswer, string, string | null, string | null][])('a failed answer %o is %s', (answer, status, errorCode, errorMessage) => {
    expect(releasePolicyFromAnswer(answer, '0.1.4', at)).toEqual({ status, release: null, errorCode, errorMessage, checkedAt: at });
  });
});

describe('evaluateReleasePolicy', () => {
  it('always asks the stable channel for the given identity', async () => {
    const request = vi.fn(async (): Promise<ReleaseAnswer> => ({ success: true, release: { version: '0.2.0', mandatory: true } }));
    const policy = await evaluateReleasePolicy({ currentVersion: '0.1.4', platform: 'linux', architecture: 'aarch64' }, request);
    expect(request).toHaveBeenCalledWith({ product: 'velmora_desktop', channel: 'stable', platform: 'linux', architecture: 'aarch64' });
    expect(policy.status).toBe('mandatory');
    expect(Number.isNaN(Date.parse(policy.checkedAt))).toBe(false);
  });
});
