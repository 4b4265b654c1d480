// Maps the operating-system and architecture names the shell reports to the platform and
// architecture the release service knows.

export type ReleasePlatform = 'windows' | 'macos' | 'linux';
export type ReleaseArchitecture = 'aarch64' | 'x86_64';

export interface ReleaseIdentity {
  platform: ReleasePlatform;
  architecture: ReleaseArchitecture;
}

export function strictReleasePlatform(osName: string | null | undefined): ReleasePlatform | null {
  const name = (osName ?? '').trim().toLowerCase();
  if (name === 'windows' || name === 'win32' || name === 'win64' || name.includes('windows')) return 'windows';
  if (name === 'macos' || name === 'darwin' || name === 'mac' || name.includes('macos') || name.includes('mac os')) return 'macos';
  if (name.includes('linux')) return 'linux';
  return null;
}

export function strictReleaseArchitecture(archName: string | null | undefined): ReleaseArchitecture | null {
  const name = (archName ?? '').trim().toLowerCase().replace(/\s+/g, '');
  if (name === 'aarch64' || name === 'arm64' || name === 'arm64-v8a') return 'aarch64';
  if (name === 'x86_64' || name === 'x86-64' || name === 'amd64' || name === 'x64') return 'x86_64';
  return null;
}

// The exact identity, or null when either name is not recognised (used by the automatic checks).
export function strictReleaseIdentity(
  osName: string | null | undefined,
  archName: string | null | undefined,
): ReleaseIdentity | null {
  const platform = strictReleasePlatform(osName);
  const architecture = strictReleaseArchitecture(archName);
  return platform && architecture ? { platform, architecture } : null;
}

// Always gives an identity, guessing from fragments of the names (used by the settings page).
// "darwin" contains "win" but names macOS, so it is recognised before the Windows test.
export function lenientReleaseIdentity(
  osName: string | null | undefined,
  archName: string | null | undefined,
): ReleaseIdentity {
  const os = (osName ?? '').toLowerCase();
  const arch = (archName ?? '').toLowerCase();
  const platform: ReleasePlatform = os.includes('darwin')
    ? 'macos'
    : os.includes('win')
      ? 'windows'
      : os.includes('linux')
        ? 'linux'
        : 'macos';
  const architecture: ReleaseArchitecture = arch.includes('arm') || arch.includes('aarch64') ? 'aarch64' : 'x86_64';
  return { platform, architecture };
}
