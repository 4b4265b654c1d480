import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { StrictMode, useState } from 'react';
import { campaignsController } from '../campaigns/page';
import { App } from './App';
import { normalizeAppSettings } from '../settings/appSettings';
import { navigationItems, type PageId } from './navigation';
import { pageComponents } from './pages';
import type { HomePageProps } from './HomeDashboard';
import { useReleaseCheckStore } from './releaseCheckStore';
import { useSettingsStore } from '../settings/settingsStore';

// These tests are about the frame and count its release requests; the mandatory-update gate asks
// the same service on a schedule of its own and has its own tests (MandatoryUpdateGate.test.tsx).
vi.mock('./MandatoryUpdateGate', () => ({
  MandatoryUpdateGate: ({ children }: { children?: import('react').ReactNode }) => children,
}));

interface ShellAnswers {
  version: () => Promise<unknown>;
  platform: () => Promise<unknown>;
  openUrl: (url: string) => Promise<unknown>;
}

let releaseUrls: string[] = [];
let openedUrls: string[] = [];

function installNativeStubs(overrides: Partial<ShellAnswers> = {}) {
  const answers: ShellAnswers = {
    version: async () => '0.1.4',
    platform: async () => ({ os: 'linux', arch: 'x86_64' }),
    openUrl: async () => null,
    ...overrides,
  };
  releaseUrls = [];
  openedUrls = [];
  window.webkit = {
    messageHandlers: {
      velmora: {
        postMessage: async (message: unknown) => {
          const { cmd, args } = message as { cmd: string; args: { request: { url: string } } };
          if (cmd !== 'release_get_json') throw new Error(`Command ${cmd} not found`);
          releaseUrls.push(args.request.url);
          return { status: 404, body: JSON.stringify({ success: false, code: 'RELEASE_NOT_FOUND', message: 'None yet.' }) };
        },
      },
      velmoraShell: {
        postMessage: async (message: unknown) => {
          const { op, args } = message as { op: string; args: { url?: string } };
          if (op === 'app_version') return answers.version();
          if (op === 'platform_info') return answers.platform();
          if (op === 'open_url') {
            openedUrls.push(args.url ?? '');
            return answers.openUrl(args.url ?? '');
          }
          throw new Error(`Unknown shell operation ${op}`);
        },
      },
    },
  };
}

function setUpdates(automaticChecks: boolean, channel: 'stable' | 'beta' = 'stable') {
  act(() => {
    const settings = useSettingsStore.getState().settings;
    useSettingsStore.getState().updateSettings({ ...settings, updates: { automaticChecks, channel } });
  });
}

// Lets pending promises (shell reads, release answers) settle.
async function settle() {
  await act(async () => {
    for (let round = 0; round < 5; round += 1) await Promise.resolve();
  });
}

async function advance(ms: number) {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
}

async function mountFrame() {
  const view = render(<App />);
  await settle();
  return view;
}

const hour = 3_600_000;

beforeEach(() => {
  vi.useFakeTimers();
  window.localStorage.clear();
  useSettingsStore.getState().resetSettings();
  useReleaseCheckStore.setState({ status: 'unknown', latestRelease: null, lastCheckedAt: null, errorCode: null, errorMessage: null });
  vi.spyOn(console, 'info').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
  installNativeStubs();
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
  delete window.webkit;
  for (const key of Object.keys(pageComponents)) delete pageComponents[key as keyof typeof pageComponents];
  document.documentElement.removeAttribute('data-theme');
});

describe('automatic release check', () => {
  it('runs 2.5 s after start and then every 6 hours, for the reported identity and the stored channel', async () => {
    await mountFrame();
    await advance(2_499);
    expect(releaseUrls).toEqual([]);
    await advance(1);
    expect(releaseUrls).toHaveLength(1);
    expect(releaseUrls[0]).toMatch(/\/api\/releases\/latest\?product=velmora_desktop&channel=stable&platform=linux&arch=x86_64$/);
    expect(console.info).toHaveBeenCalledWith('[Velmora Updater] Automatic update check', {
      reason: 'startup',
      currentVersion: '0.1.4',
      channel: 'stable',
      platform: 'linux',
      architecture: 'x86_64',
    });
    await settle();
    expect(useReleaseCheckStore.getState()).toMatchObject({ status: 'not-published', errorCode: 'RELEASE_NOT_FOUND' });

    await advance(6 * hour - 2_501);
    expect(releaseUrls).toHaveLength(1);
    await advance(1);
    expect(releaseUrls).toHaveLength(2);
    await advance(6 * hour);
    expect(releaseUrls).toHaveLength(3);
    expect(console.info).toHaveBeenCalledWith('[Velmora Updater] Automatic update check', expect.objectContaining({ reason: 'interval' }));
  });

  it('with automatic checks off sets no timer; turning them on arms the start-up check and the interval', async () => {
    setUpdates(false);
    await mountFrame();
    await advance(7 * hour);
    expect(releaseUrls).toEqual([]);

    setUpdates(true);
    await advance(2_499);
    expect(releaseUrls).toEqual([]);
    await advance(1);
    expect(releaseUrls).toHaveLength(1);
    await advance(6 * hour - 2_500);
    expect(releaseUrls).toHaveLength(2);
  });

  it('a channel change restarts the interval with the new channel and does not repeat the start-up check', async () => {
    await mountFrame();
    await advance(2_500);
    expect(releaseUrls).toHaveLength(1);
    await advance(3 * hour);
    setUpdates(true, 'beta');
    await advance(3 * hour);
    // The old interval would have fired here.
    expect(releaseUrls).toHaveLength(1);
    await advance(3 * hour);
    expect(releaseUrls).toHaveLength(2);
    expect(releaseUrls[1]).toContain('channel=beta');
  });

  it('a start-up check cancelled before it fired is not armed again in the same run', async () => {
    await mountFrame();
    await advance(1_000);
    setUpdates(false);
    setUpdates(true);
    await advance(6 * hour - 1);
    expect(releaseUrls).toEqual([]);
    await advance(1);
    expect(releaseUrls).toHaveLength(1);
  });

  it('without the version no check runs, and the failure is logged', async () => {
    installNativeStubs({ version: () => Promise.reject(new Error('no version')) });
    await mountFrame();
    await advance(7 * hour);
    expect(releaseUrls).toEqual([]);
    expect(console.error).toHaveBeenCalledWith('[Velmora] Could not read packaged app version', expect.any(Error));
  });

  it.each([
    ['an unknown operating system', async () => ({ os: 'plan9', arch: 'x86_64' }), { os: 'plan9', arch: 'x86_64' }],
    ['an unknown architecture', async () => ({ os: 'linux', arch: 'riscv64' }), { os: 'linux', arch: 'riscv64' }],
    ['a failed report', () => Promise.reject(new Error('no report')), { os: '', arch: '' }],
  ])('with %s no check runs and a warning says why', async (_name, platform, names) => {
    installNativeStubs({ platform });
    await mountFrame();
    await advance(7 * hour);
    expect(releaseUrls).toEqual([]);
    expect(console.warn).toHaveBeenCalledWith(
      '[Velmora Updater] Automatic update check skipped because exact release identity is unavailable.',
      names,
    );
  });

  it('nothing runs while the platform report is pending', async () => {
    installNativeStubs({ platform: () => new Promise(() => {}) });
    await mountFrame();
    await advance(7 * hour);
    expect(releaseUrls).toEqual([]);
    expect(console.warn).not.toHaveBeenCalled();
  });

  it('under StrictMode the start-up check still runs once', async () => {
    render(
      <StrictMode>
        <App />
      </StrictMode>,
    );
    await settle();
    await advance(2_500);
    expect(releaseUrls).toHaveLength(1);
    await advance(6 * hour - 2_500);
    expect(releaseUrls).toHaveLength(2);
  });

  it('unmounting the frame cancels its timers', async () => {
    const view = await mountFrame();
    view.unmount();
    await advance(7 * hour);
    expect(releaseUrls).toEqual([]);
  });
});

describe('navigation', () => {
  function navigationButton(label: string) {
    return within(screen.getByRole('navigation', { name: 'Main navigation' })).getByRole('button', { name: label });
  }

  function heading() {
    return screen.getByRole('heading', { level: 1 }).textContent;
  }

  it('opens on Home and reaches every page from the sidebar', async () => {
    await mountFrame();
    expect(heading()).toBe('Home');
    expect(navigationButton('Home').getAttribute('aria-current')).toBe('page');
    for (const item of navigationItems) {
      fireEvent.click(navigationButton(item.label));
      expect(heading()).toBe(item.label);
      const active = screen.getByRole('navigation', { name: 'Main navigation' }).querySelectorAll('.navigation-item.active');
      expect(Array.from(active).map((button) => button.textContent)).toEqual([item.label]);
      expect(document.querySelectorAll('main.page-content > *')).toHaveLength(1);
      const newCampaign = screen.queryByRole('button', { name: 'New campaign' });
      expect(newCampaign === null).toBe(item.id === 'campaigns');
      expect(document.querySelector('.page-context')?.textContent).toBe(item.id === 'campaigns' ? 'Campaign Operations' : 'Velmora Desktop');
    }
  });

  it('runs the campaign scheduler and the mailbox sync while the frame is shown, whatever the page', async () => {
    const detach = vi.fn();
    const attach = vi.spyOn(campaignsController, 'attach').mockReturnValue(detach);
    const view = await mountFrame();
    expect(attach).toHaveBeenCalledTimes(1);
    for (const label of ['Contacts', 'Campaigns', 'Settings']) fireEvent.click(navigationButton(label));
    expect(attach).toHaveBeenCalledTimes(1);
    expect(detach).not.toHaveBeenCalled();
    view.unmount();
    expect(detach).toHaveBeenCalledTimes(1);
  });

  it('shows the placeholder for Call Center', async () => {
    await mountFrame();
    fireEvent.click(navigationButton('Call Center'));
    expect(heading()).toBe('Call Center');
    expect(screen.getByRole('heading', { level: 2 }).textContent).toBe('Call Center');
    expect(screen.getByText('Coming soon')).toBeTruthy();
    expect(screen.getByText('Velmora Module')).toBeTruthy();
    expect(
      screen.getByText('This functionality is being prepared for a future Velmora release and is not available in this version yet.'),
    ).toBeTruthy();
  });

  it('"New campaign" opens the Campaigns page', async () => {
    await mountFrame();
    fireEvent.click(screen.getByRole('button', { name: 'New campaign' }));
    expect(heading()).toBe('Campaigns');
    expect(document.querySelector('.topbar')?.className).toBe('topbar topbar--campaigns');
    expect(document.querySelector('main')?.className).toBe('page-content page-content--campaigns');
  });

  it('mounts only the current page, and leaving a page drops its screen state', async () => {
    function Counter({ name }: { name: string }) {
      const [count, setCount] = useState(0);
      return (
        <button type="button" onClick={() => setCount(count + 1)}>
          {`${name} ${count}`}
        </button>
      );
    }
    pageComponents.contacts = () => <Counter name="contacts" />;
    pageComponents.templates = () => <Counter name="templates" />;
    await mountFrame();
    fireEvent.click(navigationButton('Contacts'));
    fireEvent.click(screen.getByRole('button', { name: 'contacts 0' }));
    expect(screen.getByRole('button', { name: 'contacts 1' })).toBeTruthy();
    fireEvent.click(navigationButton('Templates'));
    expect(screen.queryByRole('button', { name: /^contacts/ })).toBeNull();
    expect(screen.getByRole('button', { name: 'templates 0' })).toBeTruthy();
    fireEvent.click(navigationButton('Contacts'));
    expect(screen.getByRole('button', { name: 'contacts 0' })).toBeTruthy();
  });

  it('the home page navigates through onNavigate exactly like the sidebar', async () => {
    pageComponents.home = ({ onNavigate }: HomePageProps) => (
      <button type="button" onClick={() => onNavigate('sender-health' satisfies PageId)}>
        Run diagnostic
      </button>
    );
    await mountFrame();
    fireEvent.click(screen.getByRole('button', { name: 'Run diagnostic' }));
    expect(heading()).toBe('Sender Health');
    expect(navigationButton('Sender Health').getAttribute('aria-current')).toBe('page');
  });

  it('the AI Studio page gets the studio content area', async () => {
    await mountFrame();
    fireEvent.click(navigationButton('AI Studio'));
    expect(document.querySelector('main')?.className).toBe('page-content page-content--studio');
  });

  it('closes and reopens the sidebar', async () => {
    await mountFrame();
    const shell = document.querySelector('.app-shell')!;
    expect(screen.queryByRole('button', { name: 'Open sidebar' })).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Close sidebar' }));
    expect(shell.className).toBe('app-shell sidebar-collapsed');
    expect(document.querySelector('.sidebar')?.hasAttribute('inert')).toBe(true);
    const open = screen.getByRole('button', { name: 'Open sidebar' });
    expect(document.activeElement).toBe(open);
    fireEvent.click(open);
    expect(shell.className).toBe('app-shell');
    expect(document.querySelector('.sidebar')?.hasAttribute('inert')).toBe(false);
  });

  it('shows the user card with its initials', async () => {
    await mountFrame();
    const card = document.querySelector('.account-card')!;
    expect(card.getAttribute('title')).toBe('Velmora local workspace');
    expect(card.querySelector('.account-avatar')?.textContent).toBe('VU');
    expect(card.textContent).toContain('Velmora User');
    expect(card.textContent).toContain('Velmora Owner');
  });
});

describe('theme', () => {
  it('applies the stored theme and follows its changes', async () => {
    act(() => {
      useSettingsStore.getState().updateSettings(normalizeAppSettings({ application: { theme: 'dark' } }));
    });
    await mountFrame();
    expect(document.documentElement.getAttribute('data-theme')).toBe('dark');
    act(() => {
      useSettingsStore.getState().updateSettings(normalizeAppSettings({ application: { theme: 'light' } }));
    });
    expect(document.documentElement.getAttribute('data-theme')).toBe('light');
  });
});

describe('support', () => {
  it('opens the support e-mail, and the contact page when the mail client fails', async () => {
    installNativeStubs({ openUrl: async (url) => (url.startsWith('mailto:') ? Promise.reject(new Error('No mail client')) : null) });
    await mountFrame();
    fireEvent.click(screen.getByRole('button', { name: 'Help and support' }));
    await settle();
    expect(openedUrls).toHaveLength(2);
    expect(openedUrls[0]).toMatch(/^mailto:.+\?subject=Velmora%20Desktop%20Support$/);
    expect(openedUrls[1]).toMatch(/\/contact$/);
    expect(document.querySelectorAll('.ui-toast')).toHaveLength(0);
  });
});
