import { errorText, invoke } from '../platform/bridge';
import { releaseServiceBaseUrl } from './releaseConfig';
import type { ReleaseArchitecture, ReleasePlatform } from './releaseIdentity';
import { isPlainObject } from '../kit';
import type { ReleaseChannel } from '../settings/appSettings';

export type { ReleaseChannel };

export const releaseProduct = 'velmora_desktop';

export interface ReleaseQuery {
  product: typeof releaseProduct;
  channel: ReleaseChannel;
  platform: ReleasePlatform;
  architecture: ReleaseArchitecture;
}

// A published release as the service describes it. Optional texts of another type are dropped.
export interface ReleaseInfo {
  version: string;
  minimum_supported_version?: string;
  mandatory: boolean;
  download_url?: string;
  release_notes?: string;
  released_at?: string;
}

export type ReleaseAnswer =
  | { success: true; release: ReleaseInfo }
  | { success: false; code?: string; message?: string };

export const releaseNotFoundCode = 'RELEASE_NOT_FOUND';
export const releaseNetworkErrorCode = 'RELEASE_NETWORK_ERROR';
export const invalidReleaseResponseCode = 'INVALID_RELEASE_RESPONSE';

export function releaseRequestUrl(baseUrl: string, query: ReleaseQuery): string {
  const search = new URLSearchParams([
    ['product', query.product],
    ['channel', query.channel],
    ['platform', query.platform],
    ['arch', query.architecture],
  ]);
  return `${baseUrl}/api/releases/latest?${search.toString()}`;
}

function optionalText(value: unknown): string | undefined {
  return typeof value === 'string' ? value : undefined;
}

function readRelease(value: unknown): ReleaseInfo | null {
  if (!isPlainObject(value) || typeof value.version !== 'string' || value.version.trim() === '') return null;
  const release: ReleaseInfo = { version: value.version, mandatory: value.mandatory === true };
  const texts = ['minimum_supported_version', 'download_url', 'release_notes', 'released_at'] as const;
  for (const key of texts) {
    const text = optionalText(value[key]);
    if (text !== undefined) release[key] = text;
  }
  return release;
}

// Reads the service's answer. The HTTP status is not judged: any JSON object is the answer.
// A success without a release that carries a version cannot be acted on and counts as invalid.
export function interpretReleaseResponse(status: number, body: string): ReleaseAnswer {
  let value: unknown;
  if (body.trim() !== '') {
    try {
      value = JSON.parse(body);
    } catch {
      return {
        success: false,
        code: invalidReleaseResponseCode,
        message: `Release service returned HTTP ${status} with an invalid JSON body.`,
      };
    }
  }
  if (!isPlainObject(value)) {
    return {
      success: false,
      code: invalidReleaseResponseCode,
      message: `Release service returned HTTP ${status} without a usable response.`,
    };
  }
  if (value.success === true) {
    const release = readRelease(value.release);
    if (release) return { success: true, release };
    return {
      success: false,
      code: invalidReleaseResponseCode,
      message: `Release service returned HTTP ${status} without a usable release.`,
    };
  }
  return { success: false, code: optionalText(value.code), message: optionalText(value.message) };
}

interface NativeReleaseResponse {
  status?: unknown;
  body?: unknown;
}

// Asks the release service, through the core, for the latest release of the query. Never rejects.
export async function requestLatestRelease(query: ReleaseQuery, baseUrl: string = releaseServiceBaseUrl): Promise<ReleaseAnswer> {
  const url = releaseRequestUrl(baseUrl, query);
  console.info('[Velmora Updater] Starting native release request', { url, query });
  let response: NativeReleaseResponse;
  try {
    response = (await invoke<NativeReleaseResponse>('release_get_json', { request: { url } })) ?? {};
  } catch (error) {
    console.error('[Velmora Updater] Native release request failed', error);
    const text = errorText(error).trim();
    return {
      success: false,
      code: releaseNetworkErrorCode,
      message: text !== '' ? text : 'Velmora could not reach the release service.',
    };
  }
  const status = typeof response.status === 'number' ? response.status : 0;
  const body = typeof response.body === 'string' ? response.body : '';
  return interpretReleaseResponse(status, body);
}
