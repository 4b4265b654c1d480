import { useEffect, useRef } from 'react';
import type { ReleaseChannel } from './releaseClient';
import type { ReleaseCheckInput } from './releaseCheckStore';
import { strictReleaseIdentity } from './releaseIdentity';
import type { PlatformReport } from '../platform/shell';

export const startupCheckDelayMs = 2_500;
export const checkIntervalMs = 21_600_000;

export interface AutomaticReleaseCheckInputs {
  automaticChecks: boolean;
  channel: ReleaseChannel;
  // Empty until the shell has reported it.
  currentVersion: string;
  // null while the shell's report is pending.
  platformReport: PlatformReport | null;
  checkForUpdates: (input: ReleaseCheckInput) => Promise<boolean>;
}

// The frame's automatic release check: once 2.5 s after the preconditions first hold in this run,
// and every 6 hours while they hold. A change of a precondition or the channel restarts the
// interval; a start-up check cancelled before it fired is not armed again.
export function useAutomaticReleaseCheck({
  automaticChecks,
  channel,
  currentVersion,
  platformReport,
  checkForUpdates,
}: AutomaticReleaseCheckInputs): void {
  const startupArmed = useRef(false);
  const check = useRef(checkForUpdates);
  check.current = checkForUpdates;

  const os = platformReport?.os;
  const arch = platformReport?.arch;
  const reportKnown = platformReport !== null;

  useEffect(() => {
    if (!automaticChecks || currentVersion === '' || !reportKnown) return;
    const identity = strictReleaseIdentity(os, arch);
    if (!identity) {
      console.warn('[Velmora Updater] Automatic update check skipped because exact release identity is unavailable.', { os, arch });
      return;
    }

    const run = (reason: 'startup' | 'interval') => {
      console.info('[Velmora Updater] Automatic update check', {
        reason,
        currentVersion,
        channel,
        platform: identity.platform,
        architecture: identity.architecture,
      });
      check
        .current({ currentVersion, channel, platform: identity.platform, architecture: identity.architecture })
        .catch((error: unknown) => console.error('[Velmora Updater] Automatic update check failed', error));
    };

    let startupTimer: ReturnType<typeof setTimeout> | undefined;
    if (!startupArmed.current) {
      startupArmed.current = true;
      startupTimer = setTimeout(() => run('startup'), startupCheckDelayMs);
    }
    const interval = setInterval(() => run('interval'), checkIntervalMs);
    return () => {
      if (startupTimer !== undefined) clearTimeout(startupTimer);
      clearInterval(interval);
    };
  }, [automaticChecks, channel, currentVersion, reportKnown, os, arch]);
}
