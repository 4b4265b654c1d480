import { useCallback, useEffect, useRef, useState } from 'react';
import { CircleHelp, Menu, Plus, Search, X } from 'lucide-react';
import { readAppVersion, readPlatformReport, type PlatformReport } from '../platform/shell';
import { useAutomaticReleaseCheck } from './automaticReleaseCheck';
import { openSidebarSupport } from './externalLinks';
import { navigationItem, navigationItems, userInitials, type PageId } from './navigation';
import { PageOutlet, preloadPages } from './pages';
import { useReleaseCheckStore } from './releaseCheckStore';
import { useSettingsStore } from '../settings/settingsStore';
import { StorageNotices } from './StorageNotices';
import { followThemePreference } from './theme';

// How long after the frame is first shown the other pages' code starts loading in the background.
const pagePreloadDelayMs = 1000;

const userLabel = 'Velmora User';
const userRole = 'Velmora Owner';

function pageContentClass(page: PageId): string {
  if (page === 'ai-studio') return 'page-content page-content--studio';
  if (page === 'campaigns') return 'page-content page-content--campaigns';
  return 'page-content';
}

function isShown(element: HTMLElement | null): element is HTMLElement {
  return element !== null && element.getClientRects().length > 0;
}

// The application frame: sidebar navigation, top bar and the one page that is shown.
export function AppShell() {
  const theme = useSettingsStore((state) => state.settings.application.theme);
  const automaticChecks = useSettingsStore((state) => state.settings.updates.automaticChecks === true);
  const channel = useSettingsStore((state) => state.settings.updates.channel);
  const checkForUpdates = useReleaseCheckStore((state) => state.checkForUpdates);

  const [currentPage, setCurrentPage] = useState<PageId>('home');
  const [sidebarOpen, setSidebarOpen] = useState(true);
  const [version, setVersion] = useState('');
  const [platformReport, setPlatformReport] = useState<PlatformReport | null>(null);

  const openSidebarButton = useRef<HTMLButtonElement>(null);
  const closeSidebarButton = useRef<HTMLButtonElement>(null);
  const activeNavigationButton = useRef<HTMLButtonElement>(null);
  // Set when the user toggles the sidebar, so keyboard focus follows the control that replaced it.
  const moveFocusAfterToggle = useRef(false);

  useEffect(() => followThemePreference(theme), [theme]);

  // Scheduled campaigns start and mailboxes are synced while the frame is shown, whatever the
  // page. The mandatory-update gate replaces the frame, and with it these timers. The controller
  // (with the sending and the orchestrator) loads after the frame's first paint.
  useEffect(() => {
    let shown = true;
    let detach: (() => void) | null = null;
    import('../campaigns/page/applicationController').then(
      ({ campaignsController }) => {
        if (shown) detach = campaignsController.attach();
      },
      (error: unknown) => console.error('[Velmora] Could not load the campaign scheduler and mailbox sync', error),
    );
    return () => {
      shown = false;
      detach?.();
    };
  }, []);

  useEffect(() => {
    let mounted = true;
    readAppVersion().then(
      (read) => {
        if (mounted) setVersion(read);
      },
      (error: unknown) => console.error('[Velmora] Could not read packaged app version', error),
    );
    readPlatformReport().then(
      (report) => {
        if (mounted) setPlatformReport(report);
      },
      (error: unknown) => {
        console.error('[Velmora] Could not read the operating system and architecture', error);
        if (mounted) setPlatformReport({ os: '', arch: '' });
      },
    );
    return () => {
      mounted = false;
    };
  }, []);

  // The other pages load in the background once the frame has been shown for a moment, so that
  // opening one later does not wait for its code.
  useEffect(() => {
    const timer = setTimeout(() => void preloadPages(), pagePreloadDelayMs);
    return () => clearTimeout(timer);
  }, []);

  useAutomaticReleaseCheck({ automaticChecks, channel, currentVersion: version, platformReport, checkForUpdates });

  useEffect(() => {
    if (!moveFocusAfterToggle.current) return;
    moveFocusAfterToggle.current = false;
    if (!sidebarOpen) {
      openSidebarButton.current?.focus();
    } else if (isShown(closeSidebarButton.current)) {
      closeSidebarButton.current.focus();
    } else {
      activeNavigationButton.current?.focus();
    }
  }, [sidebarOpen]);

  const toggleSidebar = useCallback((open: boolean) => {
    moveFocusAfterToggle.current = true;
    setSidebarOpen(open);
  }, []);

  const navigate = useCallback((page: PageId) => setCurrentPage(page), []);

  const current = navigationItem(currentPage);
  const onCampaigns = currentPage === 'campaigns';

  return (
    <div className={sidebarOpen ? 'app-shell' : 'app-shell sidebar-collapsed'}>
      <aside className="sidebar" inert={!sidebarOpen} aria-hidden={sidebarOpen ? undefined : true}>
        <div className="brand">
          <img className="brand-single-horizontal-logo" src="/brand/Velmora-Master-Logo-Horizontal.svg" alt="Velmora" />
          <button
            ref={closeSidebarButton}
            type="button"
            className="sidebar-close"
            aria-label="Close sidebar"
            onClick={() => toggleSidebar(false)}
          >
            <X size={18} aria-hidden="true" />
          </button>
        </div>
        <nav className="sidebar-navigation" aria-label="Main navigation">
          <span className="navigation-label">Workspace</span>
          {navigationItems.map((item) => {
            const active = item.id === currentPage;
            const Icon = item.icon;
            return (
              <button
                key={item.id}
                ref={active ? activeNavigationButton : undefined}
                type="button"
                className={active ? 'navigation-item active' : 'navigation-item'}
                aria-current={active ? 'page' : undefined}
                onClick={() => navigate(item.id)}
              >
                <Icon size={19} aria-hidden="true" />
                <span>{item.label}</span>
              </button>
            );
          })}
        </nav>
        <div className="sidebar-footer">
          <button type="button" className="support-button" title="Email Velmora support" onClick={() => void openSidebarSupport()}>
            <CircleHelp size={18} aria-hidden="true" />
            <span>Help and support</span>
          </button>
          <div className="account-card" title="Velmora local workspace">
            <span className="account-avatar" aria-hidden="true">
              {userInitials(userLabel)}
            </span>
            <div className="account-details">
              <strong>{userLabel}</strong>
              <span>{userRole}</span>
            </div>
          </div>
        </div>
      </aside>

      <div className="main-area">
        <header className={onCampaigns ? 'topbar topbar--campaigns' : 'topbar'}>
          <div className="topbar-left">
            {sidebarOpen ? null : (
              <button
                ref={openSidebarButton}
                type="button"
                className="icon-button"
                aria-label="Open sidebar"
                onClick={() => toggleSidebar(true)}
              >
                <Menu size={20} aria-hidden="true" />
              </button>
            )}
            <div className="topbar-title">
              <span className="page-context">{onCampaigns ? 'Campaign Operations' : 'Velmora Desktop'}</span>
              <h1>{current.label}</h1>
            </div>
          </div>
          <div className="topbar-actions">
            <label className="search-box">
              <Search size={17} aria-hidden="true" />
              <input type="search" placeholder="Search Velmora" aria-label="Search Velmora" />
            </label>
            {onCampaigns ? null : (
              <button type="button" className="primary-button compact topbar-new-campaign" onClick={() => navigate('campaigns')}>
                <Plus size={16} aria-hidden="true" />
                New campaign
              </button>
            )}
          </div>
        </header>
        <StorageNotices />
        <main className={pageContentClass(currentPage)}>
          <PageOutlet key={currentPage} item={current} onNavigate={navigate} />
        </main>
      </div>
    </div>
  );
}
