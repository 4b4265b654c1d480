import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { contactPageUrl, openSidebarSupport, sidebarSupportMailto } from './externalLinks';

beforeEach(() => {
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
});

afterEach(() => vi.restoreAllMocks());

describe('openSidebarSupport', () => {
  it('opens a support e-mail with the desktop subject', async () => {
    const opened: string[] = [];
    await openSidebarSupport(async (url) => {
      opened.push(url);
    });
    expect(opened).toEqual([sidebarSupportMailto]);
    expect(sidebarSupportMailto).toMatch(/^mailto:[^?]+\?subject=Velmora%20Desktop%20Support$/);
    expect(console.warn).not.toHaveBeenCalled();
  });

  it('falls back to the contact page when the mail client cannot be opened', async () => {
    const opened: string[] = [];
    await openSidebarSupport(async (url) => {
      opened.push(url);
      if (url.startsWith('mailto:')) throw new Error('no mail client');
    });
    expect(opened).toEqual([sidebarSupportMailto, contactPageUrl]);
    expect(contactPageUrl).toMatch(/^https:\/\/[^/]+\/contact$/);
    expect(console.warn).toHaveBeenCalledWith('[Velmora] Default email application could not be opened.', expect.any(Error));
    expect(console.error).not.toHaveBeenCalled();
  });

  it('reports to the console when both fail, and does not throw', async () => {
    await expect(
      openSidebarSupport(async () => {
        throw new Error('refused');
      }),
    ).resolves.toBeUndefined();
    expect(console.error).toHaveBeenCalledWith('[Velmora] Support destination could not be opened.', expect.any(Error));
  });
});
