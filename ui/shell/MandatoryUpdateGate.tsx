import { useEffect, useId, useRef, useState, type ReactNode } from 'react';
import { useStore } from 'zustand';
import { CircleCheck, Download, ExternalLink, RefreshCw, ShieldCheck, TriangleAlert } from 'lucide-react';
import { readAppVersion, readPlatformReport } from '../platform/shell';
import { strictReleaseIdentity } from './releaseIdentity';
import { createMandatoryUpdateStore, type MandatoryUpdateStore } from './mandatoryUpdateStore';
import { updateProgressPercent } from './updateInstaller';
import './mandatoryUpdate.css';

export const policyFirstCheckDelayMs = 1_200;
export const policyCheckIntervalMs = 3_600_000;

// Wraps the application frame. While the last release-policy check says a newer release is
// mandatory, the gate shows its dialog instead of the frame, which is then not rendered at all.
export function MandatoryUpdateGate({ children }: { children?: ReactNode }) {
  const [store] = useState(() => createMandatoryUpdateStore());
  const installedVersion = useStore(store, (state) => state.installedVersion);
  const namesKnown = useStore(store, (state) => state.platformNames !== null);
  const platform = useStore(store, (state) => state.identity?.platform);
  const architecture = useStore(store, (state) => state.identity?.architecture);
  const blocked = useStore(store, (state) => state.policy?.status === 'mandatory');

  useEffect(() => {
    let mounted = true;
    readAppVersion().then(
      (version) => {
        if (mounted) store.getState().setInstalledVersion(version);
      },
      (error: unknown) => console.error('[Velmora Mandatory Update] Could not read application version.', error),
    );
    readPlatformReport().then(
      (report) => {
        if (mounted) store.getState().setPlatform(report, strictReleaseIdentity(report.os, report.arch));
      },
      () => {
        if (mounted) store.getState().setPlatform({ os: '', arch: '' }, null);
      },
    );
    return () => {
      mounted = false;
    };
  }, [store]);

  // A check 1.2 s after the inputs are known, then every hour. A change of the inputs or an
  // unmount cancels both timers and makes an answer still on its way stale.
  useEffect(() => {
    if (installedVersion === '' || !namesKnown) return;
    if (!platform || !architecture) {
      void store.getState().checkPolicy();
      return;
    }
    const first = setTimeout(() => void store.getState().checkPolicy(), policyFirstCheckDelayMs);
    const hourly = setInterval(() => void store.getState().checkPolicy(), policyCheckIntervalMs);
    return () => {
      clearTimeout(first);
      clearInterval(hourly);
      store.getState().invalidatePendingCheck();
    };
  }, [store, installedVersion, namesKnown, platform, architecture]);

  if (!blocked) return <>{children}</>;
  return <MandatoryUpdateDialog store={store} />;
}

function MandatoryUpdateDialog({ store }: { store: MandatoryUpdateStore }) {
  const state = useStore(store);
  const titleId = useId();
  const textId = useId();
  const primary = useRef<HTMLButtonElement>(null);
  const release = state.policy?.release;

  useEffect(() => {
    primary.current?.focus();
  }, []);

  if (!release) return null;
  const progress = state.progress;
  const percent = updateProgressPercent(progress);
  const ProgressIcon = progress?.phase === 'error' ? TriangleAlert : progress?.phase === 'relaunching' ? CircleCheck : Download;

  return (
    <div className="mandatory-update-gate" role="alertdialog" aria-modal="true" aria-labelledby={titleId} aria-describedby={textId}>
      <div className="mandatory-update-backdrop" aria-hidden="true" />
      <div className="mandatory-update-card">
        <div className="mandatory-update-icon" aria-hidden="true">
          <ShieldCheck size={30} />
        </div>
        <span className="mandatory-update-kicker">Required Velmora update</span>
        <h1 id={titleId} className="mandatory-update-title">
          Update required to continue
        </h1>
        <p id={textId} className="mandatory-update-text">
          {`Velmora ${release.version} is required for this installation. Update the application before returning to your workspace.`}
        </p>

        <dl className="mandatory-update-facts">
          <div>
            <dt>Installed version</dt>
            <dd>{state.installedVersion !== '' ? state.installedVersion : 'Unknown'}</dd>
          </div>
          <div>
            <dt>Required release</dt>
            <dd>{release.version}</dd>
          </div>
        </dl>

        {release.release_notes ? (
          <section className="mandatory-update-notes">
            <h2>What’s included</h2>
            <p>{release.release_notes}</p>
          </section>
        ) : null}

        {progress ? (
          <div className={progress.phase === 'error' ? 'mandatory-update-progress mandatory-update-progress--error' : 'mandatory-update-progress'} role="status">
            <div className="mandatory-update-progress-line">
              <ProgressIcon size={18} aria-hidden="true" />
              <span>{progress.message}</span>
            </div>
            {percent !== null ? (
              <>
                <div className="mandatory-update-bar" aria-hidden="true">
                  <span style={{ width: `${percent}%` }} />
                </div>
                <span className="mandatory-update-percent">{`${percent}% downloaded`}</span>
              </>
            ) : null}
          </div>
        ) : null}

        {state.message !== '' ? (
          <p className="mandatory-update-message" role="alert">
            <TriangleAlert size={17} aria-hidden="true" />
            <span>{state.message}</span>
          </p>
        ) : null}

        <div className="mandatory-update-actions">
          <button
            ref={primary}
            type="button"
            className="primary-button mandatory-update-button"
            disabled={state.installing || state.checking}
            onClick={() => void state.install()}
          >
            <Download size={18} aria-hidden="true" />
            {state.installing ? 'Installing required update…' : 'Update Velmora now'}
          </button>
          {release.download_url ? (
            <button
              type="button"
              className="secondary-button mandatory-update-button"
              disabled={state.installing}
              onClick={() => void state.openManualDownload()}
            >
              <ExternalLink size={17} aria-hidden="true" />
              Manual download
            </button>
          ) : null}
          <button
            type="button"
            className="secondary-button mandatory-update-button"
            disabled={state.installing || state.checking}
            onClick={() => void state.checkPolicy()}
          >
            <RefreshCw size={17} aria-hidden="true" />
            {state.checking ? 'Checking…' : 'Check again'}
          </button>
        </div>

        <p className="mandatory-update-note">
          The automatic installer uses the Velmora native updater and verifies the signed update before installation.
        </p>
      </div>
    </div>
  );
}
