import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { openReleaseDownload, openSettingsDestination, openSupportEmail, settingsDestinations } from './settingsLinks';
import { supportEmailAddress } from './externalLinks';

beforeEach(() => {
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
});

afterEach(() => {
  vi.restoreAllMocks();
});

describe('destinations', () => {
  it('are the site paths, a support e-mail and its web-mail fallback', () => {
    const site = new URL(settingsDestinations.website);
    expect(site.protocol).toBe('https:');
    expect(site.pathname).toBe('/');
    expect(new URL(settingsDestinations.documentation).pathname).toBe('/docs');
    expect(new URL(settingsDestinations.privacy).pathname).toBe('/privacy');
    expect(new URL(settingsDestinations.terms).pathname).toBe('/terms');
    expect(settingsDestinations.support).toBe(`mailto:${supportEmailAddress}?subject=Velmora%20Support`);
    const fallback = new URL(settingsDestinations.supportFallback);
    expect(fallback.pathname).toBe('/mail/');
    expect(Object.fromEntries(fallback.searchParams)).toEqual({ view: 'cm', fs: '1', to: supportEmailAddress, su: 'Velmora Support' });
    expect(settingsDestinations.supportFallback.endsWith('&su=Velmora%20Support')).toBe(true);
  });
});

describe('openSettingsDestination', () => {
  it.each([
    ['https://velmora.app/docs', true],
    ['http://velmora.app/', true],
    ['mailto:support@velmora.app', true],
    ['ftp://velmora.app/file', false],
    ['javascript:alert(1)', false],
    ['/relative/path', false],
  ])('%s is opened: %s', async (url, allowed) => {
    const open = vi.fn(async () => {});
    const message = await openSettingsDestination(url, 'Documentation', open);
    if (allowed) {
      expect(open).toHaveBeenCalledWith(url);
      expect(message).toBe('Documentation opened successfully.');
    } else {
      expect(open).not.toHaveBeenCalled();
      expect(message).toBe('Could not open documentation: This destination uses an unsupported protocol.');
    }
  });

  it.each([
    [new Error('No handler'), 'Could not open terms of use: No handler'],
    [new Error(''), 'Could not open terms of use.'],
  ])('reports an opener failure %o', async (error, message) => {
    expect(await openSettingsDestination('https://velmora.app/terms', 'Terms of use', () => Promise.reject(error))).toBe(message);
    expect(console.error).toHaveBeenCalledWith('[Velmora] Could not open external destination', { label: 'Terms of use', error });
  });

  it('a release page with an ftp address is refused', async () => {
    expect(await openReleaseDownload('ftp://downloads.velmora.app/v', vi.fn())).toBe(
      'Could not open release page: This destination uses an unsupported protocol.',
    );
    expect(await openReleaseDownload('  ', vi.fn())).toBe('No download URL was supplied for this release.');
    expect(await openReleaseDownload(undefined, vi.fn())).toBe('No download URL was supplied for this release.');
    const open = vi.fn(async () => {});
    expect(await openReleaseDownload(' https://velmora.app/d ', open)).toBe('Release page opened successfully.');
    expect(open).toHaveBeenCalledWith('https://velmora.app/d');
  });
});

describe('openSupportEmail', () => {
  it.each([
    ['the mail client opens', [], 'Your default email application was opened.', 1],
    ['the mail client fails', ['mailto:'], 'A support email draft was opened in your browser.', 2],
    ['both fail', ['mailto:', 'https:'], `Could not open an email application. Please email ${supportEmailAddress}.`, 2],
  ])('when %s', async (_name, failing, message, attempts) => {
    const open = vi.fn(async (url: string) => {
      if (failing.some((scheme) => url.startsWith(scheme))) throw new Error('cannot open');
    });
    expect(await openSupportEmail(open)).toBe(message);
    expect(open).toHaveBeenCalledTimes(attempts);
    expect(open.mock.calls[0][0]).toBe(settingsDestinations.support);
    if (attempts === 2) expect(open.mock.calls[1][0]).toBe(settingsDestinations.supportFallback);
  });
});
