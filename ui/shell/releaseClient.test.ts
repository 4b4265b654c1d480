import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { interpretReleaseResponse, releaseRequestUrl, requestLatestRelease, type ReleaseQuery } from './releaseClient';
import { resolveReleaseServiceBaseUrl } from './releaseConfig';

const query: ReleaseQuery = { product: 'velmora_desktop', channel: 'beta', platform: 'linux', architecture: 'x86_64' };
const base = 'http://127.0.0.1:9';

let sent: unknown[] = [];

function answerWith(answer: (message: unknown) => Promise<unknown>) {
  sent = [];
  window.webkit = {
    messageHandlers: {
      velmora: {
        postMessage: (message: unknown) => {
          sent.push(message);
          return answer(message);
        },
      },
    },
  };
}

beforeEach(() => {
  vi.spyOn(console, 'info').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
});

afterEach(() => {
  delete window.webkit;
  vi.restoreAllMocks();
});

describe('releaseRequestUrl', () => {
  it('puts the form-encoded query after the path, keys in order', () => {
    expect(releaseRequestUrl(base, query)).toBe(
      'http://127.0.0.1:9/api/releases/latest?product=velmora_desktop&channel=beta&platform=linux&arch=x86_64',
    );
  });
});

describe('resolveReleaseServiceBaseUrl', () => {
  it.each<[unknown, string]>([
    [undefined, 'https://releases.velmora.app'],
    ['', 'https://releases.velmora.app'],
    ['   ', 'https://releases.velmora.app'],
    ['http://127.0.0.1:8123/', 'http://127.0.0.1:8123'],
    [' https://example.test// ', 'https://example.test'],
    ['ftp://wrong.test', 'ftp://wrong.test'],
  ])('%s gives %s', (configured, expected) => {
    expect(resolveReleaseServiceBaseUrl(configured)).toBe(expected);
  });
});

describe('interpretReleaseResponse', () => {
  const release = { version: '1.2.0', mandatory: false, download_url: 'https://x/y', minimum_supported_version: '1.0.0' };

  it.each<[string, number, string, unknown]>([
    ['a published release, extra fields ignored', 200, JSON.stringify({ success: true, release: { ...release, extra: 1 }, request_id: 'r' }), { success: true, release }],
    [
      'a release of another status is used as it is',
      203,
      JSON.stringify({ success: true, release: { version: '2.0.0', mandatory: true } }),
      { success: true, release: { version: '2.0.0', mandatory: true } },
    ],
    [
      'a non-boolean mandatory flag is not mandatory, texts of another type are dropped',
      200,
      JSON.stringify({ success: true, release: { version: '2.0.0', mandatory: 'yes', download_url: 7, release_notes: 'Notes' } }),
      { success: true, release: { version: '2.0.0', mandatory: false, release_notes: 'Notes' } },
    ],
    [
      'not found with HTTP 404',
      404,
      JSON.stringify({ success: false, code: 'RELEASE_NOT_FOUND', message: 'No release.' }),
      { success: false, code: 'RELEASE_NOT_FOUND', message: 'No release.' },
    ],
    ['a failure without code or message', 500, JSON.stringify({ success: false }), { success: false, code: undefined, message: undefined }],
    [
      'an HTML error page',
      502,
      '<html><body>Bad gateway</body></html>',
      { success: false, code: 'INVALID_RELEASE_RESPONSE', message: 'Release service returned HTTP 502 with an invalid JSON body.' },
    ],
    ['an empty body', 204, '', { success: false, code: 'INVALID_RELEASE_RESPONSE', message: 'Release service returned HTTP 204 without a usable response.' }],
    ['JSON null', 200, 'null', { success: false, code: 'INVALID_RELEASE_RESPONSE', message: 'Release service returned HTTP 200 without a usable response.' }],
    ['a JSON array', 200, '[1]', { success: false, code: 'INVALID_RELEASE_RESPONSE', message: 'Release service returned HTTP 200 without a usable response.' }],
    ['a JSON text', 200, '"ok"', { success: false, code: 'INVALID_RELEASE_RESPONSE', message: 'Release service returned HTTP 200 without a usable response.' }],
    [
      'success without a release',
      200,
      JSON.stringify({ success: true }),
      { success: false, code: 'INVALID_RELEASE_RESPONSE', message: 'Release service returned HTTP 200 without a usable release.' },
    ],
    [
      'success with a release without version',
      200,
      JSON.stringify({ success: true, release: { mandatory: true } }),
      { success: false, code: 'INVALID_RELEASE_RESPONSE', message: 'Release service returned HTTP 200 without a usable release.' },
    ],
    [
      'success with a numeric version',
      200,
      JSON.stringify({ success: true, release: { version: 2 } }),
      { success: false, code: 'INVALID_RELEASE_RESPONSE', message: 'Release service returned HTTP 200 without a usable release.' },
    ],
  ])('%s', (_name, status, body, expected) => {
    expect(interpretReleaseResponse(status, body)).toEqual(expected);
  });
});

describe('requestLatestRelease', () => {
  it('asks release_get_json for the URL and reads its answer', async () => {
    answerWith(async () => ({ status: 200, body: JSON.stringify({ success: true, release: { version: '0.2.0', mandatory: false } }) }));
    await expect(requestLatestRelease(query, base)).resolves.toEqual({ success: true, release: { version: '0.2.0', mandatory: false } });
    expect(sent).toEqual([
      {
        cmd: 'release_get_json',
        args: { request: { url: 'http://127.0.0.1:9/api/releases/latest?product=velmora_desktop&channel=beta&platform=linux&arch=x86_64' } },
      },
    ]);
    expect(console.info).toHaveBeenCalledWith('[Velmora Updater] Starting native release request', {
      url: 'http://127.0.0.1:9/api/releases/latest?product=velmora_desktop&channel=beta&platform=linux&arch=x86_64',
      query,
    });
  });

  it.each<[string, () => Promise<unknown>, string]>([
    ['the core text of a rejection', () => Promise.reject(new Error('Could not reach the release service: timeout')), 'Could not reach the release service: timeout'],
    ['the fallback for a rejection without text', () => Promise.reject(new Error('')), 'Velmora could not reach the release service.'],
    ['the text of a dropped answer', async () => undefined, 'Command release_get_json ended without an answer.'],
  ])('a failed request becomes RELEASE_NETWORK_ERROR with %s', async (_name, answer, message) => {
    answerWith(answer);
    await expect(requestLatestRelease(query, base)).resolves.toEqual({ success: false, code: 'RELEASE_NETWORK_ERROR', message });
    expect(console.error).toHaveBeenCalledWith('[Velmora Updater] Native release request failed', expect.any(Error));
  });

  it('outside the desktop window it answers a network error instead of throwing', async () => {
    await expect(requestLatestRelease(query, base)).resolves.toMatchObject({ success: false, code: 'RELEASE_NETWORK_ERROR' });
  });

  it('a malformed native answer is an unusable response', async () => {
    answerWith(async () => ({ status: 'x' }));
    await expect(requestLatestRelease(query, base)).resolves.toEqual({
      success: false,
      code: 'INVALID_RELEASE_RESPONSE',
      message: 'Release service returned HTTP 0 without a usable response.',
    });
  });
});
