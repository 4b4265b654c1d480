import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { App } from './App';
import { normalizeAppSettings } from '../settings/appSettings';
import { useReleaseCheckStore } from './releaseCheckStore';
import { SettingsPage } from './SettingsPage';
import { useSettingsStore } from '../settings/settingsStore';
import { shellEventName } from './updaterBridge';
import { useUpdateInstallStore } from './updateInstallStore';

interface Native {
  releaseUrls: string[];
  opened: string[];
  refuse: string[];
  shellOps: string[];
  download: (emit: (detail: Record<string, unknown>) => void) => Promise<void>;
  updateVersion: string | null;
}

let native: Native;

function installNative() {
  native = { releaseUrls: [], opened: [], refuse: [], shellOps: [], download: async () => {}, updateVersion: '0.2.0' };
  let jobs = 0;
  window.webkit = {
    messageHandlers: {
      velmora: {
        postMessage: async (message: unknown) => {
          const { args } = message as { args: { request: { url: string } } };
          native.releaseUrls.push(args.request.url);
          return { status: 404, body: JSON.stringify({ success: false, code: 'RELEASE_NOT_FOUND', message: 'None yet.' }) };
        },
      },
      velmoraShell: {
        postMessage: async (message: unknown) => {
          const { op, args } = message as { op: string; args: { url?: string } };
          native.shellOps.push(op);
          if (op === 'app_version') return '0.1.4';
          if (op === 'platform_info') return { os: 'linux', arch: 'x86_64' };
          if (op === 'relaunch') return null;
          if (op === 'open_url') {
            const url = args.url ?? '';
            native.opened.push(url);
            if (native.refuse.some((scheme) => url.startsWith(scheme))) throw new Error('No application for this link');
            return null;
          }
          const job = `updater-${++jobs}`;
          const emit = (detail: Record<string, unknown>) =>
            window.dispatchEvent(new CustomEvent(shellEventName, { detail: { channel: 'updater', job, ...detail } }));
          if (op === 'updater_check') {
            const value = native.updateVersion ? { version: native.updateVersion, currentVersion: '0.1.4', date: null, body: null } : null;
            setTimeout(() => emit({ type: 'result', value }), 0);
          } else if (op === 'updater_download_and_install') {
            setTimeout(() => {
              native.download(emit).then(
                () => emit({ type: 'result', value: { version: '0.2.0' } }),
                (error: Error) => emit({ type: 'error', message: error.message }),
              );
            }, 0);
          } else {
            throw new Error(`Unknown shell operation ${op}`);
          }
          return { job };
        },
      },
    },
  };
}

async function settle() {
  await act(async () => {
    for (let round = 0; round < 10; round += 1) await Promise.resolve();
  });
}

async function advance(ms: number) {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
}

async function runJobs() {
  for (let round = 0; round < 6; round += 1) await advance(1);
}

async function openPage() {
  const view = render(<SettingsPage />);
  await settle();
  return view;
}

function section(label: string) {
  fireEvent.click(within(screen.getByRole('navigation', { name: 'Settings sections' })).getByRole('button', { name: label }));
}

function button(name: string) {
  return screen.getByRole('button', { name }) as HTMLButtonElement;
}

function stored() {
  return useSettingsStore.getState().settings;
}

beforeEach(() => {
  useUpdateInstallStore.setState({ installing: false, progress: null });
  vi.useFakeTimers();
  window.localStorage.clear();
  useSettingsStore.getState().resetSettings();
  useReleaseCheckStore.setState({ status: 'unknown', latestRelease: null, lastCheckedAt: null, errorCode: null, errorMessage: null });
  for (const level of ['info', 'warn', 'error'] as const) vi.spyOn(console, level).mockImplementation(() => {});
  installNative();
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
  delete window.webkit;
  document.documentElement.removeAttribute('data-theme');
});

describe('saving and resetting', () => {
  it('saves the typed numbers by their rules, only when something changed', async () => {
    await openPage();
    expect(button('Save settings').disabled).toBe(true);
    section('Sending defaults');
    fireEvent.change(screen.getByLabelText('Delay between emails (seconds)'), { target: { value: '70' } });
    fireEvent.change(screen.getByLabelText('Maximum attempts'), { target: { value: '' } });
    expect(button('Save settings').disabled).toBe(false);
    expect(stored().sending.defaultDelaySeconds).toBe(1);

    fireEvent.click(button('Save settings'));
    expect(stored().sending).toMatchObject({ defaultDelaySeconds: 70, maxAttempts: 1 });
    expect(button('Save settings').disabled).toBe(true);
    expect(screen.getByRole('status').textContent).toBe('Settings saved on this device.');
    await advance(2_399);
    expect(screen.queryByText('Settings saved on this device.')).not.toBeNull();
    await advance(1);
    expect(screen.queryByText('Settings saved on this device.')).toBeNull();
  });

  it('number fields keep the text being typed and show the value by its rule once left', async () => {
    await openPage();
    section('Sending defaults');
    const attempts = screen.getByLabelText('Maximum attempts') as HTMLInputElement;
    const delay = screen.getByLabelText('Delay between emails (seconds)') as HTMLInputElement;
    // Clearing the field to type a new number: it stays empty, and 5 typed next is 5, not 15.
    fireEvent.change(attempts, { target: { value: '' } });
    expect(attempts.value).toBe('');
    fireEvent.change(attempts, { target: { value: '5' } });
    expect(attempts.value).toBe('5');
    fireEvent.change(delay, { target: { value: '' } });
    expect(delay.value).toBe('');
    fireEvent.change(delay, { target: { value: '-2' } });
    expect(delay.value).toBe('-2');
    fireEvent.blur(delay);
    expect(delay.value).toBe('0');
    fireEvent.click(button('Save settings'));
    expect(stored().sending).toMatchObject({ defaultDelaySeconds: 0, maxAttempts: 5 });
    fireEvent.change(attempts, { target: { value: '' } });
    fireEvent.blur(attempts);
    expect(attempts.value).toBe('1');
  });

  it('"Reset defaults" takes effect at once and leaves nothing to save', async () => {
    act(() => useSettingsStore.getState().updateSettings(normalizeAppSettings({ profile: { displayName: 'Asha' }, sending: { maxAttempts: 7 } })));
    await openPage();
    expect((screen.getByLabelText('Display name') as HTMLInputElement).value).toBe('Asha');
    fireEvent.click(button('Reset defaults'));
    expect(stored().profile.displayName).toBe('');
    expect(stored().sending.maxAttempts).toBe(3);
    expect((screen.getByLabelText('Display name') as HTMLInputElement).value).toBe('');
    expect(button('Save settings').disabled).toBe(true);
    expect(screen.getByRole('status').textContent).toBe('Settings restored to Velmora defaults.');
  });

  it('edits each section’s fields, the notification switches in their order', async () => {
    await openPage();
    fireEvent.change(screen.getByLabelText('Company name'), { target: { value: 'Acme' } });
    fireEvent.change(screen.getByLabelText('Language'), { target: { value: 'Hindi' } });
    section('Compliance');
    expect(screen.getByRole('heading', { name: 'Compliance safeguards' })).toBeTruthy();
    fireEvent.change(screen.getByLabelText('Physical postal address'), { target: { value: '1 Main Road\nPune' } });
    fireEvent.click(screen.getByLabelText(/Suppress genuine replies/));
    section('Notifications');
    const switches = screen.getAllByRole('checkbox') as HTMLInputElement[];
    expect(switches.map((box) => box.closest('label')?.querySelector('strong')?.textContent)).toEqual([
      'Campaign completed',
      'Campaign paused',
      'New reply detected',
      'Bounce detected',
      'Sender health warning',
    ]);
    fireEvent.click(switches[2]);
    section('Application');
    fireEvent.click(screen.getByLabelText(/Launch at startup — stored preference/));
    fireEvent.click(button('Save settings'));
    expect(stored().profile).toMatchObject({ companyName: 'Acme', language: 'Hindi' });
    expect(stored().compliance).toMatchObject({ postalAddress: '1 Main Road\nPune', suppressReplies: false });
    expect(stored().notifications).toMatchObject({ campaignCompleted: true, campaignPaused: true, newReply: false, bounceDetected: true });
    expect(stored().application.launchAtStartup).toBe(true);
  });

  it('the draft follows a change of the stored settings', async () => {
    await openPage();
    fireEvent.change(screen.getByLabelText('Display name'), { target: { value: 'Unsaved' } });
    act(() => useSettingsStore.getState().updateSettings(normalizeAppSettings({ profile: { displayName: 'From elsewhere' } })));
    expect((screen.getByLabelText('Display name') as HTMLInputElement).value).toBe('From elsewhere');
    expect(button('Save settings').disabled).toBe(true);
  });

  it('a theme changed in the draft reaches the window only when saved', async () => {
    const { pageComponents } = await import('./pages');
    expect(pageComponents.settings).toBe(SettingsPage);
    render(<App />);
    await settle();
    document.documentElement.setAttribute('data-theme', 'light');
    fireEvent.click(within(screen.getByRole('navigation', { name: 'Main navigation' })).getByRole('button', { name: 'Settings' }));
    await settle();
    section('Application');
    fireEvent.change(screen.getByLabelText('Appearance'), { target: { value: 'dark' } });
    expect(document.documentElement.getAttribute('data-theme')).toBe('light');
    fireEvent.click(button('Save settings'));
    expect(document.documentElement.getAttribute('data-theme')).toBe('dark');
  });
});

describe('release checks', () => {
  it('checks the draft’s channel on demand, saved or not', async () => {
    await openPage();
    section('Updates');
    fireEvent.change(screen.getByLabelText('Update channel'), { target: { value: 'beta' } });
    fireEvent.click(button('Check for updates'));
    await settle();
    expect(native.releaseUrls.at(-1)).toMatch(/channel=beta&platform=linux&arch=x86_64$/);
    expect(screen.getByText('No published release is available for this desktop target yet.')).toBeTruthy();
    expect(stored().updates.channel).toBe('stable');
  });

  it('runs one automatic check 1.8 s after each opening, with the stored channel', async () => {
    const first = await openPage();
    await advance(1_799);
    expect(native.releaseUrls).toEqual([]);
    await advance(1);
    expect(native.releaseUrls).toHaveLength(1);
    expect(native.releaseUrls[0]).toMatch(/channel=stable/);
    expect(console.info).toHaveBeenCalledWith('[Velmora Updater] Automatic update check started', {
      currentVersion: '0.1.4',
      channel: 'stable',
      platform: 'linux',
      architecture: 'x86_64',
    });
    await advance(6 * 3_600_000);
    expect(native.releaseUrls).toHaveLength(1);
    first.unmount();

    const second = await openPage();
    await advance(1_800);
    expect(native.releaseUrls).toHaveLength(2);
    // Closed before its time: no check.
    second.unmount();
    await openPage();
    cleanup();
    await advance(5_000);
    expect(native.releaseUrls).toHaveLength(2);
  });

  it('runs no automatic check while automatic checks are off', async () => {
    act(() => useSettingsStore.getState().updateSettings(normalizeAppSettings({ updates: { automaticChecks: false } })));
    await openPage();
    await advance(10_000);
    expect(native.releaseUrls).toEqual([]);
  });

  it('shows the offered release with its notes, and a mandatory one in red', async () => {
    useReleaseCheckStore.setState({
      status: 'mandatory',
      latestRelease: { version: '0.2.0', mandatory: true, release_notes: 'Faster sends', released_at: 'soon', download_url: 'https://velmora.app/d' },
      lastCheckedAt: '2030-01-02T03:04:05.000Z',
    });
    await openPage();
    section('Updates');
    const line = screen.getByText('Velmora 0.2.0 is a mandatory update.');
    expect(line.className).toContain('settings-release-status--danger');
    expect(screen.getByText('Faster sends')).toBeTruthy();
    expect(screen.getByText('Released soon · SHA-256 and signature metadata received')).toBeTruthy();
    expect(screen.getByText(/^Last update check: .*2030/)).toBeTruthy();
    expect(button('Install update')).toBeTruthy();
    expect(button('Manual download')).toBeTruthy();

    act(() => useReleaseCheckStore.setState({ status: 'up-to-date' }));
    expect(screen.queryByRole('button', { name: 'Install update' })).toBeNull();
    expect(screen.queryByText('Release notes')).toBeNull();
    expect(screen.getByText('Velmora 0.1.4 is up to date.')).toBeTruthy();
  });
});

describe('installing an update', () => {
  async function updatesWithRelease(download_url = 'https://velmora.app/d') {
    useReleaseCheckStore.setState({ status: 'available', latestRelease: { version: '0.2.0', mandatory: false, download_url } });
    await openPage();
    section('Updates');
  }

  it('shows the download with its percentage, then relaunches', async () => {
    let finish!: () => void;
    native.download = async (emit) => {
      emit({ type: 'progress', event: 'Started', contentLength: 400 });
      emit({ type: 'progress', event: 'Progress', chunkLength: 100 });
      await new Promise<void>((resolve) => (finish = resolve));
      emit({ type: 'progress', event: 'Finished' });
    };
    await updatesWithRelease();
    fireEvent.click(button('Install update'));
    await runJobs();
    expect(console.info).toHaveBeenCalledWith('[Velmora Native Updater] User requested signed update installation.');
    expect(screen.getByRole('status').textContent).toBe('Downloading Velmora 0.2.0… 25%');
    expect(button('Installing update…').disabled).toBe(true);
    expect(button('Manual download').disabled).toBe(true);
    finish();
    await runJobs();
    expect(native.shellOps).toContain('relaunch');
    expect(screen.getAllByText('Velmora 0.2.0 was installed. Relaunching…').length).toBeGreaterThan(0);
    expect(button('Installing update…').disabled).toBe(true);
  });

  it('an installation still running when the page is left shows as running on return', async () => {
    let finish!: () => void;
    native.download = async (emit) => {
      emit({ type: 'progress', event: 'Started', contentLength: 400 });
      emit({ type: 'progress', event: 'Progress', chunkLength: 200 });
      await new Promise<void>((resolve) => (finish = resolve));
      throw new Error('Interrupted.');
    };
    await updatesWithRelease();
    fireEvent.click(button('Install update'));
    await runJobs();
    cleanup();
    await openPage();
    section('Updates');
    expect(button('Installing update…').disabled).toBe(true);
    expect(screen.queryByRole('button', { name: 'Install update' })).toBeNull();
    expect(screen.getByRole('status').textContent).toBe('Downloading Velmora 0.2.0… 50%');
    finish();
    await runJobs();
    expect(button('Install update').disabled).toBe(false);
  });

  it('a failed installation points to the manual download', async () => {
    native.download = async () => {
      throw new Error('The update signature does not match the downloaded file.');
    };
    await updatesWithRelease();
    fireEvent.click(button('Install update'));
    await runJobs();
    expect(
      screen.getByText('Automatic update failed: The update signature does not match the downloaded file. You can still use the manual download option.'),
    ).toBeTruthy();
    const progress = screen.getByRole('status');
    expect(progress.className).toContain('settings-install-progress--error');
    expect(button('Install update').disabled).toBe(false);
  });

  it('the updater finding nothing says so', async () => {
    native.updateVersion = null;
    await updatesWithRelease();
    fireEvent.click(button('Install update'));
    await runJobs();
    expect(screen.getByText('The signed updater reports that Velmora is already up to date.')).toBeTruthy();
    expect(button('Install update').disabled).toBe(false);
  });

  it('a release page with the scheme ftp is not opened', async () => {
    await updatesWithRelease('ftp://downloads.velmora.app/v');
    fireEvent.click(button('Manual download'));
    await settle();
    expect(screen.getByText('Could not open release page: This destination uses an unsupported protocol.')).toBeTruthy();
    expect(native.opened).toEqual([]);
  });
});

describe('about', () => {
  it('opens the product links and clears the message after 5 s', async () => {
    await openPage();
    section('About Velmora');
    expect(screen.getByText('Velmora Desktop')).toBeTruthy();
    expect(screen.getByText('Installed version').nextSibling?.textContent).toBe('0.1.4');
    fireEvent.click(screen.getByRole('button', { name: /Velmora website/ }));
    await settle();
    expect(native.opened).toEqual(['https://velmora.app/']);
    expect(screen.getByText('Velmora website opened successfully.')).toBeTruthy();
    await advance(5_000);
    expect(screen.queryByText('Velmora website opened successfully.')).toBeNull();
    for (const [name, path] of [
      [/Documentation/, '/docs'],
      [/Privacy policy/, '/privacy'],
      [/Terms of use/, '/terms'],
    ] as const) {
      fireEvent.click(screen.getByRole('button', { name }));
      await settle();
      expect(new URL(native.opened.at(-1)!).pathname).toBe(path);
    }
  });

  it('falls back to a web-mail draft for support and clears that message after 6 s', async () => {
    native.refuse = ['mailto:'];
    await openPage();
    section('About Velmora');
    fireEvent.click(screen.getByRole('button', { name: /Contact support/ }));
    await settle();
    expect(native.opened).toHaveLength(2);
    expect(native.opened[1]).toMatch(/^https:\/\/mail\.google\.com\/mail\/\?view=cm&fs=1&to=.+&su=Velmora%20Support$/);
    expect(screen.getByText('A support email draft was opened in your browser.')).toBeTruthy();
    await advance(5_999);
    expect(screen.queryByText('A support email draft was opened in your browser.')).not.toBeNull();
    await advance(1);
    expect(screen.queryByText('A support email draft was opened in your browser.')).toBeNull();
  });
});
