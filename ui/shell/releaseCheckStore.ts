import { create } from 'zustand';
import { compareVersions } from './versions';
import { errorText } from '../platform/bridge';
import {
  releaseNetworkErrorCode,
  releaseNotFoundCode,
  releaseProduct,
  requestLatestRelease,
  type ReleaseAnswer,
  type ReleaseChannel,
  type ReleaseInfo,
  type ReleaseQuery,
} from './releaseClient';
import type { ReleaseArchitecture, ReleasePlatform } from './releaseIdentity';

export type ReleaseCheckStatus = 'unknown' | 'checking' | 'up-to-date' | 'available' | 'mandatory' | 'not-published' | 'error';

export interface ReleaseCheckInput {
  currentVersion: string;
  channel: ReleaseChannel;
  platform: ReleasePlatform;
  architecture: ReleaseArchitecture;
}

export interface ReleaseCheckOutcome {
  status: ReleaseCheckStatus;
  latestRelease: ReleaseInfo | null;
  lastCheckedAt: string | null;
  errorCode: string | null;
  errorMessage: string | null;
}

export interface ReleaseCheckState extends ReleaseCheckOutcome {
  // Resolves with true when a release newer than currentVersion is published.
  checkForUpdates: (input: ReleaseCheckInput) => Promise<boolean>;
  clearReleaseError: () => void;
}

export type ReleaseRequester = (query: ReleaseQuery) => Promise<ReleaseAnswer>;

// What one answer means for an installation of currentVersion.
export function releaseCheckOutcome(answer: ReleaseAnswer, currentVersion: string, checkedAt: string): ReleaseCheckOutcome {
  if (!answer.success) {
    return {
      status: answer.code === releaseNotFoundCode ? 'not-published' : 'error',
      latestRelease: null,
      lastCheckedAt: checkedAt,
      errorCode: answer.code ?? null,
      errorMessage: answer.message ?? null,
    };
  }
  const { release } = answer;
  const newer = compareVersions(release.version, currentVersion) === 1;
  const belowMinimum =
    release.minimum_supported_version !== undefined && compareVersions(release.minimum_supported_version, currentVersion) === 1;
  const mandatory = release.mandatory || belowMinimum;
  return {
    status: !newer ? 'up-to-date' : mandatory ? 'mandatory' : 'available',
    latestRelease: release,
    lastCheckedAt: checkedAt,
    errorCode: null,
    errorMessage: null,
  };
}

const initialOutcome: ReleaseCheckOutcome = {
  status: 'unknown',
  latestRelease: null,
  lastCheckedAt: null,
  errorCode: null,
  errorMessage: null,
};

export function createReleaseCheckStore(requestRelease: ReleaseRequester = requestLatestRelease) {
  return create<ReleaseCheckState>()((set) => ({
    ...initialOutcome,
    checkForUpdates: async ({ currentVersion, channel, platform, architecture }) => {
      set({ status: 'checking', errorCode: null, errorMessage: null });
      let answer: ReleaseAnswer;
      try {
        answer = await requestRelease({ product: releaseProduct, channel, platform, architecture });
      } catch (error) {
        // The client itself never rejects; a requester that does must not leave "checking" behind.
        answer = { success: false, code: releaseNetworkErrorCode, message: errorText(error) || undefined };
      }
      const outcome = releaseCheckOutcome(answer, currentVersion, new Date().toISOString());
      set(outcome);
      return outcome.status === 'available' || outcome.status === 'mandatory';
    },
    clearReleaseError: () => set({ errorCode: null, errorMessage: null }),
  }));
}

// The outcome of the last release check of this run; never persisted.
export const useReleaseCheckStore = createReleaseCheckStore();
