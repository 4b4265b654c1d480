// The mandatory-update gate's state and actions: the policy checks with their request counter,
// the installation of the required release and the manual download. One store per gate.
import { createStore, type StoreApi } from 'zustand';
import { errorText } from '../platform/bridge';
import { openExternalUrl } from '../platform/shell';
import { evaluateReleasePolicy, type ReleasePolicy, type ReleasePolicyInput } from './releasePolicy';
import type { ReleaseIdentity } from './releaseIdentity';
import { installSignedUpdate, type UpdateInstallResult, type UpdateProgress } from './updateInstaller';

export interface MandatoryUpdateDeps {
  evaluate: (input: ReleasePolicyInput) => Promise<ReleasePolicy>;
  install: (onProgress: (progress: UpdateProgress) => void) => Promise<UpdateInstallResult>;
  openUrl: (url: string) => Promise<void>;
}

export interface PlatformNames {
  os: string;
  arch: string;
}

export interface MandatoryUpdateState {
  installedVersion: string;
  // The shell's names and the identity they map to (null when they map to none).
  platformNames: PlatformNames | null;
  identity: ReleaseIdentity | null;
  policy: ReleasePolicy | null;
  checking: boolean;
  installing: boolean;
  message: string;
  progress: UpdateProgress | null;
  requestCounter: number;

  setInstalledVersion: (version: string) => void;
  setPlatform: (names: PlatformNames, identity: ReleaseIdentity | null) => void;
  checkPolicy: () => Promise<void>;
  // Makes an answer still on its way stale (the schedule was torn down).
  invalidatePendingCheck: () => void;
  install: () => Promise<void>;
  openManualDownload: () => Promise<void>;
}

export type MandatoryUpdateStore = StoreApi<MandatoryUpdateState>;

export const alreadyCurrentMessage =
  'The native updater reports that this installation is already current. Velmora checked the mandatory release policy again.';
export const manualDownloadOpenedMessage =
  'The manual update destination was opened. Install the required release, then restart Velmora.';

const defaultDeps: MandatoryUpdateDeps = {
  evaluate: (input) => evaluateReleasePolicy(input),
  install: (onProgress) => installSignedUpdate(onProgress),
  openUrl: openExternalUrl,
};

// The manual download address, refused unless it is an absolute http or https URL.
function manualDownloadUrl(text: string): string {
  let url: URL;
  try {
    url = new URL(text);
  } catch {
    throw new Error('The release destination uses an unsupported protocol.');
  }
  if (url.protocol !== 'https:' && url.protocol !== 'http:') throw new Error('The release destination uses an unsupported protocol.');
  return text;
}

export function createMandatoryUpdateStore(deps: MandatoryUpdateDeps = defaultDeps): MandatoryUpdateStore {
  return createStore<MandatoryUpdateState>()((set, get) => ({
    installedVersion: '',
    platformNames: null,
    identity: null,
    policy: null,
    checking: false,
    installing: false,
    message: '',
    progress: null,
    requestCounter: 0,

    setInstalledVersion: (installedVersion) => set({ installedVersion }),
    setPlatform: (platformNames, identity) => set({ platformNames, identity }),

    checkPolicy: async () => {
      const { installedVersion, identity, platformNames } = get();
      if (installedVersion === '') return;
      if (!identity) {
        console.warn('[Velmora Mandatory Update] Exact release identity is unavailable. Mandatory policy evaluation skipped.', {
          os: platformNames?.os ?? '',
          arch: platformNames?.arch ?? '',
        });
        return;
      }
      const request = get().requestCounter + 1;
      set({ requestCounter: request, checking: true, message: '' });
      try {
        const policy = await deps.evaluate({
          currentVersion: installedVersion,
          platform: identity.platform,
          architecture: identity.architecture,
        });
        const current = get().requestCounter;
        if (current !== request) {
          console.info('[Velmora Mandatory Update] Ignoring stale policy response.', { request, current });
          return;
        }
        set({ policy });
        if (policy.status === 'error') {
          console.warn('[Velmora Mandatory Update] Release policy check failed.', {
            code: policy.errorCode,
            message: policy.errorMessage,
            checkedAt: policy.checkedAt,
          });
        } else if (policy.status === 'not-published') {
          console.info('[Velmora Mandatory Update] No Stable release policy is currently published for this target.', {
            platform: identity.platform,
            architecture: identity.architecture,
            checkedAt: policy.checkedAt,
          });
        }
      } catch (error) {
        if (get().requestCounter === request) console.error('[Velmora Mandatory Update] Unexpected mandatory-policy failure.', error);
      } finally {
        if (get().requestCounter === request) set({ checking: false });
      }
    },

    invalidatePendingCheck: () => set((state) => ({ requestCounter: state.requestCounter + 1, checking: false })),

    install: async () => {
      const { installing, policy } = get();
      if (installing || policy?.status !== 'mandatory') return;
      set({ installing: true, message: '', progress: null });
      const result = await deps.install((progress) => set({ progress }));
      if (!result.success) {
        set({ installing: false, message: `Automatic update failed: ${result.message ?? ''}` });
        return;
      }
      if (!result.updateAvailable) {
        set({ installing: false });
        await get().checkPolicy();
        set({ message: alreadyCurrentMessage });
        return;
      }
      // Installing stays set until the relaunch ends the process.
      set({ message: `Velmora ${result.version ?? ''} was installed. Relaunching…` });
    },

    openManualDownload: async () => {
      const text = (get().policy?.release?.download_url ?? '').trim();
      if (text === '') {
        set({ message: 'No manual download destination was supplied for this required release.' });
        return;
      }
      try {
        await deps.openUrl(manualDownloadUrl(text));
        set({ message: manualDownloadOpenedMessage });
      } catch (error) {
        console.error('[Velmora Mandatory Update] Could not open manual update destination.', error);
        const reason = errorText(error).trim();
        set({
          message: reason !== '' ? `Could not open the manual update destination: ${reason}` : 'Could not open the manual update destination.',
        });
      }
    },
  }));
}
