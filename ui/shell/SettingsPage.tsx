import { useCallback, useEffect, useRef, useState } from 'react';
import type { LucideIcon } from 'lucide-react';
import {
  Bell,
  BookOpen,
  CircleCheck,
  Download,
  ExternalLink,
  FileText,
  Globe,
  Info,
  LifeBuoy,
  RefreshCw,
  RotateCcw,
  Save,
  Send,
  ShieldCheck,
  SlidersHorizontal,
  UserRound,
} from 'lucide-react';
import { AppButton } from '../kit';
import { readAppVersion, readPlatformReport, type PlatformReport } from '../platform/shell';
import type { AppSettings } from '../settings/appSettings';
import { supportEmailAddress } from './externalLinks';
import type { ReleaseChannel } from './releaseClient';
import { useReleaseCheckStore } from './releaseCheckStore';
import { lenientReleaseIdentity } from './releaseIdentity';
import {
  ApplicationSection,
  ComplianceSection,
  NotificationsSection,
  ProfileSection,
  SectionHeading,
  SendingSection,
  ToggleRow,
  type DraftUpdate,
} from './SettingsFormSections';
import { openReleaseDownload, openSettingsDestination, openSupportEmail, settingsDestinations } from './settingsLinks';
import {
  draftOf,
  formatSettingsDate,
  installOutcomeMessage,
  isDraftDirty,
  linkMessageMs,
  pageCheckDelayMs,
  releaseStatusLine,
  savedMessageMs,
  supportMessageMs,
  type SettingsSectionId,
} from './settingsPageModel';
import { useSettingsStore } from '../settings/settingsStore';
import { updateProgressPercent, type UpdateProgress } from './updateInstaller';
import { useUpdateInstallStore } from './updateInstallStore';
import './settings.css';

const sections: { id: SettingsSectionId; label: string; icon: LucideIcon }[] = [
  { id: 'profile', label: 'Profile & workspace', icon: UserRound },
  { id: 'sending', label: 'Sending defaults', icon: Send },
  { id: 'compliance', label: 'Compliance', icon: ShieldCheck },
  { id: 'notifications', label: 'Notifications', icon: Bell },
  { id: 'application', label: 'Application', icon: SlidersHorizontal },
  { id: 'updates', label: 'Updates', icon: Download },
  { id: 'about', label: 'About Velmora', icon: Info },
];

// A message line that clears itself after a while; a newer message restarts the clock.
function useTimedMessage(): [string, (message: string, ms?: number) => void] {
  const [message, setMessage] = useState('');
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const show = useCallback((next: string, ms?: number) => {
    if (timer.current !== undefined) clearTimeout(timer.current);
    timer.current = undefined;
    setMessage(next);
    if (ms !== undefined && next !== '') timer.current = setTimeout(() => setMessage(''), ms);
  }, []);
  useEffect(() => () => clearTimeout(timer.current), []);
  return [message, show];
}

export function SettingsPage() {
  const settings = useSettingsStore((state) => state.settings);
  const updateSettings = useSettingsStore((state) => state.updateSettings);
  const resetSettings = useSettingsStore((state) => state.resetSettings);
  const checkForUpdates = useReleaseCheckStore((state) => state.checkForUpdates);

  const [version, setVersion] = useState('');
  const [platformReport, setPlatformReport] = useState<PlatformReport | null>(null);
  const [section, setSection] = useState<SettingsSectionId>('profile');
  const [draft, setDraft] = useState<AppSettings>(() => draftOf(settings));
  const [savedMessage, showSavedMessage] = useTimedMessage();
  const [linkMessage, showLinkMessage] = useTimedMessage();
  const installProgress = useUpdateInstallStore((state) => state.progress);
  const installing = useUpdateInstallStore((state) => state.installing);
  const automaticCheckStarted = useRef(false);
  const mounted = useRef(true);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  // The draft follows every change of the stored settings.
  useEffect(() => setDraft(draftOf(settings)), [settings]);

  useEffect(() => {
    let alive = true;
    readAppVersion().then(
      (read) => {
        if (alive) setVersion(read);
      },
      (error: unknown) => console.error('[Velmora] Could not read packaged app version', error),
    );
    readPlatformReport().then(
      (report) => {
        if (alive) setPlatformReport(report);
      },
      () => {
        if (alive) setPlatformReport({ os: '', arch: '' });
      },
    );
    return () => {
      alive = false;
    };
  }, []);

  // One automatic check per opening of the page, 1.8 s after its inputs are known.
  const automaticChecks = settings.updates.automaticChecks === true;
  const storedChannel = settings.updates.channel;
  const os = platformReport?.os;
  const arch = platformReport?.arch;
  useEffect(() => {
    if (!automaticChecks || version === '' || os === undefined || arch === undefined || automaticCheckStarted.current) return;
    const timer = setTimeout(() => {
      automaticCheckStarted.current = true;
      const identity = lenientReleaseIdentity(os, arch);
      console.info('[Velmora Updater] Automatic update check started', {
        currentVersion: version,
        channel: storedChannel,
        platform: identity.platform,
        architecture: identity.architecture,
      });
      checkForUpdates({ currentVersion: version, channel: storedChannel, ...identity }).catch((error: unknown) =>
        console.error('[Velmora Updater] Automatic update check failed', error),
      );
    }, pageCheckDelayMs);
    return () => clearTimeout(timer);
  }, [automaticChecks, version, storedChannel, os, arch, checkForUpdates]);

  const update: DraftUpdate = useCallback((change) => setDraft((current) => change(current)), []);
  const dirty = isDraftDirty(draft, settings);

  const save = () => {
    updateSettings(draft);
    showSavedMessage('Settings saved on this device.', savedMessageMs);
  };
  const reset = () => {
    resetSettings();
    showSavedMessage('Settings restored to Velmora defaults.', savedMessageMs);
  };

  const checkNow = async (channel: ReleaseChannel) => {
    let current = version;
    if (current === '') {
      try {
        current = await readAppVersion();
        if (mounted.current) setVersion(current);
      } catch (error) {
        console.error('[Velmora] Could not read packaged app version', error);
      }
    }
    let report = platformReport;
    if (!report) {
      report = await readPlatformReport().catch(() => ({ os: '', arch: '' }));
      if (mounted.current) setPlatformReport(report);
    }
    const identity = lenientReleaseIdentity(report.os, report.arch);
    await checkForUpdates({ currentVersion: current, channel, ...identity });
  };

  const openDestination = async (url: string, label: string) => {
    showLinkMessage('');
    const message = await openSettingsDestination(url, label);
    if (mounted.current) showLinkMessage(message, linkMessageMs);
  };
  const openSupport = async () => {
    showLinkMessage('');
    const message = await openSupportEmail();
    if (mounted.current) showLinkMessage(message, supportMessageMs);
  };
  const openManualDownload = async (downloadUrl: string | undefined) => {
    showLinkMessage('');
    const message = await openReleaseDownload(downloadUrl);
    if (mounted.current) showLinkMessage(message, linkMessageMs);
  };
  const install = async () => {
    if (useUpdateInstallStore.getState().installing) return;
    showLinkMessage('');
    const result = await useUpdateInstallStore.getState().install();
    if (!result || !mounted.current) return;
    showLinkMessage(installOutcomeMessage(result));
  };

  return (
    <div className="settings-page">
      <header className="settings-hero">
        <div className="settings-hero-text">
          <span className="eyebrow">
            <SlidersHorizontal size={15} aria-hidden="true" />
            Workspace configuration
          </span>
          <h2>Settings</h2>
          <p>Configure sending defaults, compliance safeguards, notifications, application preferences and release settings for this desktop.</p>
        </div>
        <div className="settings-hero-actions">
          <AppButton variant="secondary" leftIcon={<RotateCcw size={16} aria-hidden="true" />} onClick={reset}>
            Reset defaults
          </AppButton>
          <AppButton leftIcon={<Save size={16} aria-hidden="true" />} disabled={!dirty} onClick={save}>
            Save settings
          </AppButton>
        </div>
      </header>
      {savedMessage !== '' ? (
        <p className="settings-success-message" role="status">
          <CircleCheck size={16} aria-hidden="true" />
          {savedMessage}
        </p>
      ) : null}

      <div className="settings-layout">
        <nav className="settings-navigation" aria-label="Settings sections">
          {sections.map(({ id, label, icon: Icon }) => (
            <button
              key={id}
              type="button"
              className={id === section ? 'settings-navigation-item active' : 'settings-navigation-item'}
              aria-current={id === section ? 'true' : undefined}
              onClick={() => setSection(id)}
            >
              <Icon size={18} aria-hidden="true" />
              <span>{label}</span>
            </button>
          ))}
        </nav>
        <section className="settings-content-panel" aria-label={sections.find((entry) => entry.id === section)?.label}>
          {section === 'profile' ? <ProfileSection draft={draft} update={update} /> : null}
          {section === 'sending' ? <SendingSection draft={draft} update={update} /> : null}
          {section === 'compliance' ? <ComplianceSection draft={draft} update={update} /> : null}
          {section === 'notifications' ? <NotificationsSection draft={draft} update={update} /> : null}
          {section === 'application' ? <ApplicationSection draft={draft} update={update} /> : null}
          {section === 'updates' ? (
            <UpdatesSection
              draft={draft}
              update={update}
              version={version}
              linkMessage={linkMessage}
              installing={installing}
              installProgress={installProgress}
              onCheck={() => void checkNow(draft.updates.channel)}
              onInstall={() => void install()}
              onManualDownload={(url) => void openManualDownload(url)}
            />
          ) : null}
          {section === 'about' ? (
            <AboutSection
              version={version}
              linkMessage={linkMessage}
              onOpen={(url, label) => void openDestination(url, label)}
              onSupport={() => void openSupport()}
            />
          ) : null}
        </section>
      </div>
    </div>
  );
}

interface UpdatesSectionProps {
  draft: AppSettings;
  update: DraftUpdate;
  version: string;
  linkMessage: string;
  installing: boolean;
  installProgress: UpdateProgress | null;
  onCheck: () => void;
  onInstall: () => void;
  onManualDownload: (url: string | undefined) => void;
}

function UpdatesSection({ draft, update, version, linkMessage, installing, installProgress, onCheck, onInstall, onManualDownload }: UpdatesSectionProps) {
  const release = useReleaseCheckStore();
  const offered = release.status === 'available' || release.status === 'mandatory';
  const statusLine = releaseStatusLine(release.status, version, release.latestRelease, release.errorMessage, release.errorCode);
  const percent = updateProgressPercent(installProgress);
  const ProgressIcon = installProgress?.phase === 'downloading' ? Download : installProgress?.phase === 'error' ? Info : CircleCheck;

  return (
    <>
      <SectionHeading icon={Download} title="Updates" />
      <div className="settings-release-card">
        <div className="settings-release-fact">
          <span>Current version</span>
          <strong>{`Velmora ${version !== '' ? version : 'Loading…'}`}</strong>
        </div>
        <label className="settings-release-fact">
          <span>Update channel</span>
          <select
            value={draft.updates.channel}
            onChange={(event) =>
              update((current) => ({ ...current, updates: { ...current.updates, channel: event.target.value as ReleaseChannel } }))
            }
          >
            <option value="stable">Stable</option>
            <option value="beta">Beta</option>
          </select>
        </label>
      </div>
      <div className="settings-toggle-list">
        <ToggleRow
          title="Automatically check for updates"
          description="Use the selected release channel when the signed desktop updater is enabled."
          checked={draft.updates.automaticChecks}
          onChange={(checked) => update((current) => ({ ...current, updates: { ...current.updates, automaticChecks: checked } }))}
        />
      </div>

      <div className="settings-update-service">
        <div>
          <strong>Desktop update service</strong>
          <p>Velmora checks the frozen Dureved Avaruru endpoint for the selected channel, platform and architecture.</p>
        </div>
        <div className="settings-update-actions">
          <AppButton
            variant="secondary"
            leftIcon={<RefreshCw size={16} aria-hidden="true" />}
            disabled={release.status === 'checking'}
            onClick={onCheck}
          >
            {release.status === 'checking' ? 'Checking for updates…' : 'Check for updates'}
          </AppButton>
          {offered ? (
            <AppButton leftIcon={<Download size={16} aria-hidden="true" />} disabled={installing} onClick={onInstall}>
              {installing ? 'Installing update…' : 'Install update'}
            </AppButton>
          ) : null}
          {offered && release.latestRelease?.download_url ? (
            <AppButton
              variant="secondary"
              leftIcon={<ExternalLink size={16} aria-hidden="true" />}
              disabled={installing}
              onClick={() => onManualDownload(release.latestRelease?.download_url)}
            >
              Manual download
            </AppButton>
          ) : null}
        </div>
      </div>

      {linkMessage !== '' ? <p className="settings-link-message">{linkMessage}</p> : null}

      {statusLine ? <p className={`settings-release-status settings-release-status--${statusLine.tone}`}>{statusLine.text}</p> : null}

      {installProgress && installProgress.message !== '' ? (
        <p className={installProgress.phase === 'error' ? 'settings-install-progress settings-install-progress--error' : 'settings-install-progress'} role="status">
          <ProgressIcon size={16} aria-hidden="true" />
          <span>{percent !== null ? `${installProgress.message} ${percent}%` : installProgress.message}</span>
        </p>
      ) : null}

      {offered && release.latestRelease ? (
        <div className="settings-release-notes">
          <strong>Release notes</strong>
          <p>{release.latestRelease.release_notes ? release.latestRelease.release_notes : 'No release notes were supplied.'}</p>
          <small>{`Released ${formatSettingsDate(release.latestRelease.released_at)} · SHA-256 and signature metadata received`}</small>
        </div>
      ) : null}

      <p className="settings-last-check">{`Last update check: ${formatSettingsDate(release.lastCheckedAt)}`}</p>
    </>
  );
}

function AboutSection({
  version,
  linkMessage,
  onOpen,
  onSupport,
}: {
  version: string;
  linkMessage: string;
  onOpen: (url: string, label: string) => void;
  onSupport: () => void;
}) {
  const links: { title: string; note: string; icon: LucideIcon; open: () => void }[] = [
    { title: 'Velmora website', note: 'Product information and downloads', icon: Globe, open: () => onOpen(settingsDestinations.website, 'Velmora website') },
    {
      title: 'Documentation',
      note: 'Setup, workflows and product guidance',
      icon: BookOpen,
      open: () => onOpen(settingsDestinations.documentation, 'Documentation'),
    },
    { title: 'Contact support', note: supportEmailAddress, icon: LifeBuoy, open: onSupport },
    { title: 'Privacy policy', note: 'How Velmora handles product data', icon: ShieldCheck, open: () => onOpen(settingsDestinations.privacy, 'Privacy policy') },
    { title: 'Terms of use', note: 'Commercial terms and acceptable use', icon: FileText, open: () => onOpen(settingsDestinations.terms, 'Terms of use') },
  ];
  return (
    <>
      <SectionHeading icon={Info} title="About Velmora" description="Product, support and legal information for this commercial desktop installation." />
      <div className="settings-about-hero">
        <img className="settings-about-logo" src="/brand/Velmora-Master-Logo-Horizontal.svg" alt="Velmora" />
        <div className="settings-about-text">
          <span className="settings-about-kicker">Email marketing desktop platform</span>
          <h4>Velmora Desktop</h4>
          <p>Campaign execution, sender management, templates, deliverability workflows and AI-assisted outreach in one locally managed workspace.</p>
          <div className="settings-about-version">
            <span>Installed version</span>
            <strong>{version !== '' ? version : 'Loading…'}</strong>
          </div>
        </div>
      </div>
      <div className="settings-about-link-grid">
        {links.map(({ title, note, icon: Icon, open }) => (
          <button key={title} type="button" className="settings-about-link" onClick={open}>
            <Icon size={20} aria-hidden="true" />
            <span className="settings-about-link-text">
              <strong>{title}</strong>
              <small>{note}</small>
            </span>
            <ExternalLink size={15} aria-hidden="true" />
          </button>
        ))}
      </div>
      {linkMessage !== '' ? <p className="settings-link-message">{linkMessage}</p> : null}
      <div className="settings-note">
        <Info size={18} aria-hidden="true" />
        <div>
          <strong>Local-first workspace</strong>
          <p>Campaigns, contacts, templates, reports and workspace preferences remain on this computer.</p>
        </div>
      </div>
    </>
  );
}
