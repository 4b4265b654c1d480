// Whether the installed version must be replaced before the workspace may be used.
import { compareVersions } from './versions';
import {
  releaseNotFoundCode,
  releaseProduct,
  requestLatestRelease,
  type ReleaseAnswer,
  type ReleaseInfo,
  type ReleaseQuery,
} from './releaseClient';
import type { ReleaseArchitecture, ReleasePlatform } from './releaseIdentity';

export type ReleasePolicyStatus = 'mandatory' | 'not-required' | 'not-published' | 'error';

export interface ReleasePolicy {
  status: ReleasePolicyStatus;
  release: ReleaseInfo | null;
  errorCode: string | null;
  errorMessage: string | null;
  checkedAt: string;
}

export interface ReleasePolicyInput {
  currentVersion: string;
  platform: ReleasePlatform;
  architecture: ReleaseArchitecture;
}

// A release is required when it is newer than the installed version and is flagged mandatory or
// names a minimum supported version above the installed one.
export function releasePolicyFromAnswer(answer: ReleaseAnswer, currentVersion: string, checkedAt: string): ReleasePolicy {
  if (!answer.success) {
    return {
      status: answer.code === releaseNotFoundCode ? 'not-published' : 'error',
      release: null,
      errorCode: answer.code ?? null,
      errorMessage: answer.message ?? null,
      checkedAt,
    };
  }
  const { release } = answer;
  const newer = compareVersions(release.version, currentVersion) === 1;
  const belowMinimum =
    release.minimum_supported_version !== undefined && compareVersions(release.minimum_supported_version, currentVersion) === 1;
  return {
    status: newer && (release.mandatory || belowMinimum) ? 'mandatory' : 'not-required',
    release,
    errorCode: null,
    errorMessage: null,
    checkedAt,
  };
}

// Asks the stable channel, whatever the settings' channel is.
export async function evaluateReleasePolicy(
  { currentVersion, platform, architecture }: ReleasePolicyInput,
  request: (query: ReleaseQuery) => Promise<ReleaseAnswer> = requestLatestRelease,
): Promise<ReleasePolicy> {
  const answer = await request({ product: releaseProduct, channel: 'stable', platform, architecture });
  return releasePolicyFromAnswer(answer, currentVersion, new Date().toISOString());
}
