import { Component, Suspense, use, type ComponentType, type FunctionComponent, type ReactNode } from 'react';
import { LoaderCircle, TriangleAlert } from 'lucide-react';
import { AppButton, EmptyState } from '../kit';
import { HomeDashboard, type HomePageProps } from './HomeDashboard';
import type { NavigationItem, PageId } from './navigation';
import { PlaceholderModule } from './PlaceholderModule';
import { SettingsPage } from './SettingsPage';

// The page component of each navigation id. Pages take no properties, except the home page,
// which navigates. "call-center" never has a page; an id without an entry shows the placeholder.
export interface PageComponents {
  home?: ComponentType<HomePageProps>;
  campaigns?: ComponentType;
  contacts?: ComponentType;
  accounts?: ComponentType;
  warmup?: ComponentType;
  'ai-studio'?: ComponentType;
  analytics?: ComponentType;
  'sender-health'?: ComponentType;
  templates?: ComponentType;
  settings?: ComponentType;
}

// The code of a page could not be loaded; retry() lets the next showing of the page load it again.
export class PageLoadError extends Error {
  readonly retry: () => void;
  constructor(cause: unknown, retry: () => void) {
    super(cause instanceof Error && cause.message ? cause.message : String(cause), { cause });
    this.name = 'PageLoadError';
    this.retry = retry;
  }
}

// A page whose code is loaded the first time it is opened, or earlier by preload(): the window
// shows the home page without waiting for the studio, the builder, the charts or the PDF writer.
// Each load is its own chunk.
export type OnDemandPage = FunctionComponent & { preload: () => Promise<void> };

export function onDemand(load: () => Promise<ComponentType>): OnDemandPage {
  let loaded: ComponentType | null = null;
  let loading: Promise<ComponentType> | null = null;
  const start = (): Promise<ComponentType> => {
    if (loading) return loading;
    const attempt: Promise<ComponentType> = load().then(
      (page) => (loaded = page),
      (error: unknown) => {
        throw new PageLoadError(error, () => {
          if (loading === attempt) loading = null;
        });
      },
    );
    loading = attempt;
    return attempt;
  };
  function OnDemandPage() {
    const Page = loaded ?? use(start());
    return <Page />;
  }
  // A failed preload is forgotten: opening the page tries again (and reports a second failure).
  OnDemandPage.preload = () =>
    start().then(
      () => undefined,
      (error: unknown) => {
        if (error instanceof PageLoadError) error.retry();
      },
    );
  return OnDemandPage;
}

// Each page's feature registers its component here as it lands. The home page and the settings
// (the shell's own, small) are part of the first load; the others load when first opened.
export const pageComponents: PageComponents = {
  home: HomeDashboard,
  settings: SettingsPage,
  campaigns: onDemand(() => import('../campaigns/page/CampaignsPage').then((m) => m.CampaignsPage)),
  contacts: onDemand(() => import('../contacts/page').then((m) => m.ContactsPage)),
  accounts: onDemand(() => import('../accounts/SenderAccountsPage').then((m) => m.SenderAccountsPage)),
  templates: onDemand(() => import('../templates/page/TemplatesPage').then((m) => m.TemplatesPage)),
  warmup: onDemand(() => import('../deliverability/warmup/WarmupPage').then((m) => m.WarmupPage)),
  'sender-health': onDemand(() => import('../deliverability/health/SenderHealthPage').then((m) => m.SenderHealthPage)),
  analytics: onDemand(() => import('../analytics/AnalyticsPage').then((m) => m.AnalyticsPage)),
  'ai-studio': onDemand(() => import('../studio/page/StandaloneStudioPage').then((m) => m.StandaloneStudioPage)),
};

// Shown while a page's code loads (usually for a moment, the first time the page is opened).
export function PageLoading({ item }: { item: NavigationItem }) {
  return (
    <div className="page-loading" role="status" aria-live="polite">
      <LoaderCircle size={22} className="app-button-spinner" aria-hidden="true" />
      <span>{`Loading ${item.label}…`}</span>
    </div>
  );
}

interface PageLoadBoundaryProps {
  item: NavigationItem;
  children: ReactNode;
}

interface PageLoadBoundaryState {
  failed: boolean;
  error: unknown;
  attempt: number;
}

// A page whose code could not be loaded says so in place of the page, with a way to try again;
// the rest of the window keeps working. Other errors of the page pass on unchanged.
export class PageLoadBoundary extends Component<PageLoadBoundaryProps, PageLoadBoundaryState> {
  state: PageLoadBoundaryState = { failed: false, error: null, attempt: 0 };

  static getDerivedStateFromError(error: unknown): Partial<PageLoadBoundaryState> {
    return { failed: true, error };
  }

  componentDidCatch(error: unknown) {
    if (error instanceof PageLoadError) console.error(`[Velmora] Could not load the ${this.props.item.label} page.`, error.cause);
  }

  render() {
    const { item, children } = this.props;
    const { failed, error } = this.state;
    if (failed && !(error instanceof PageLoadError)) throw error;
    if (error instanceof PageLoadError) {
      return (
        <div className="page-load-error" role="alert">
          <EmptyState
            icon={<TriangleAlert size={32} aria-hidden="true" />}
            title={`The ${item.label} page could not be loaded.`}
            description={`Velmora could not open this page: ${error.message}`}
            action={
              <AppButton
                variant="primary"
                onClick={() => {
                  error.retry();
                  this.setState((state) => ({ failed: false, error: null, attempt: state.attempt + 1 }));
                }}
              >
                Try again
              </AppButton>
            }
          />
        </div>
      );
    }
    return <Suspense key={this.state.attempt} fallback={<PageLoading item={item} />}>{children}</Suspense>;
  }
}

// Loads the code of every page not loaded yet, one after the other, so that opening a page later
// shows it at once. Started once the home page is on screen.
export async function preloadPages(): Promise<void> {
  for (const page of Object.values(pageComponents)) {
    if (page && typeof (page as Partial<OnDemandPage>).preload === 'function') await (page as OnDemandPage).preload();
  }
}

export function PageOutlet({ item, onNavigate }: { item: NavigationItem; onNavigate: (page: PageId) => void }) {
  if (item.id === 'home') {
    const Home = pageComponents.home;
    return Home ? <Home onNavigate={onNavigate} /> : <PlaceholderModule item={item} />;
  }
  if (item.id === 'call-center') return <PlaceholderModule item={item} />;
  const Page = pageComponents[item.id];
  return Page ? (
    <PageLoadBoundary item={item}>
      <Page />
    </PageLoadBoundary>
  ) : (
    <PlaceholderModule item={item} />
  );
}
