// Installing a signed update through the native updater, with its progress in phases.
import { relaunchApplication } from '../platform/shell';
import { errorText } from '../platform/bridge';
import { checkNativeUpdate, downloadAndInstallNativeUpdate, type NativeDownloadEvent, type NativeUpdate } from './updaterBridge';

export type UpdatePhase = 'checking' | 'up-to-date' | 'available' | 'downloading' | 'installing' | 'relaunching' | 'error';

export interface UpdateProgress {
  phase: UpdatePhase;
  message: string;
  version?: string;
  downloadedBytes?: number;
  totalBytes?: number;
}

export interface UpdateInstallResult {
  success: boolean;
  updateAvailable: boolean;
  version?: string;
  message?: string;
}

export interface UpdateInstallerDeps {
  check: () => Promise<NativeUpdate | null>;
  downloadAndInstall: (onEvent: (event: NativeDownloadEvent) => void) => Promise<void>;
  relaunch: () => Promise<void>;
}

const nativeDeps: UpdateInstallerDeps = {
  check: checkNativeUpdate,
  downloadAndInstall: downloadAndInstallNativeUpdate,
  relaunch: relaunchApplication,
};

// The percentage callers show: only while downloading with a known total, rounded, at most 100.
export function updateProgressPercent(progress: UpdateProgress | null | undefined): number | null {
  if (!progress || progress.phase !== 'downloading') return null;
  const total = progress.totalBytes;
  if (total === undefined || total <= 0) return null;
  return Math.min(100, Math.round(((progress.downloadedBytes ?? 0) / total) * 100));
}

// Checks the signed update service, downloads and installs what it offers and relaunches. Never
// rejects: every failure ends in phase "error" and a result with success false.
export async function installSignedUpdate(
  onProgress?: (progress: UpdateProgress) => void,
  deps: UpdateInstallerDeps = nativeDeps,
): Promise<UpdateInstallResult> {
  const report = (progress: UpdateProgress) => {
    try {
      onProgress?.(progress);
    } catch (error) {
      console.error('[Velmora Native Updater] Progress callback failed', error);
    }
  };
  try {
    report({ phase: 'checking', message: 'Checking the signed Velmora update service…' });
    const update = await deps.check();
    if (!update) {
      report({ phase: 'up-to-date', message: 'Velmora is already up to date.' });
      return { success: true, updateAvailable: false };
    }
    const { version } = update;
    report({ phase: 'available', version, message: `Velmora ${version} is ready to install.` });

    let downloadedBytes = 0;
    let totalBytes: number | undefined;
    const downloading = () => `Downloading Velmora ${version}…`;
    await deps.downloadAndInstall((event) => {
      if (event.event === 'Started') {
        totalBytes = event.contentLength ?? undefined;
        report({ phase: 'downloading', version, message: downloading(), downloadedBytes, totalBytes });
      } else if (event.event === 'Progress') {
        downloadedBytes += event.chunkLength;
        report({ phase: 'downloading', version, message: downloading(), downloadedBytes, totalBytes });
      } else {
        report({ phase: 'installing', version, message: `Installing Velmora ${version}…`, downloadedBytes, totalBytes });
      }
    });

    report({
      phase: 'relaunching',
      version,
      message: `Velmora ${version} was installed. Relaunching…`,
      downloadedBytes,
      totalBytes,
    });
    await deps.relaunch();
    return { success: true, updateAvailable: true, version };
  } catch (error) {
    console.error('[Velmora Native Updater] Update installation failed', error);
    const text = errorText(error).trim();
    const message = text !== '' ? text : 'Velmora could not complete the native update.';
    report({ phase: 'error', message });
    return { success: false, updateAvailable: false, message };
  }
}
