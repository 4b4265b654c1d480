import type { ComponentType } from 'react';
import { SenderAccountsPage } from '../accounts';
import { WarmupPage } from '../accounts/warmup';
import { SenderHealthPage } from '../accounts/health';
import { ContactsPage } from '../campaigns/contacts';
import { AnalyticsPage } from '../campaigns/analyticsPage';
import { CampaignsPage } from '../campaigns/page';
import { HomeDashboard } from './HomeDashboard';
import type { NavigationItem, PageId } from './navigation';
import { PlaceholderModule } from './PlaceholderModule';
import { TemplatesPage } from '../templates';
import { SettingsPage } from './SettingsPage';
import { StandaloneStudioPage } from '../studio/page';

export interface HomePageProps {
  onNavigate: (page: PageId) => void;
}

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

// Each page's feature registers its component here as it lands.
export const pageComponents: PageComponents = {
  home: HomeDashboard,
  campaigns: CampaignsPage,
  contacts: ContactsPage,
  accounts: SenderAccountsPage,
  settings: SettingsPage,
  templates: TemplatesPage,
  warmup: WarmupPage,
  'sender-health': SenderHealthPage,
  analytics: AnalyticsPage,
  'ai-studio': StandaloneStudioPage,
};

export function PageOutlet({ item, onNavigate }: { item: NavigationItem; onNavigate: (page: PageId) => void }) {
  if (item.id === 'home') {
    const Home = pageComponents.home;
    return Home ? <Home onNavigate={onNavigate} /> : <PlaceholderModule item={item} />;
  }
  if (item.id === 'call-center') return <PlaceholderModule item={item} />;
  const Page = pageComponents[item.id];
  return Page ? <Page /> : <PlaceholderModule item={item} />;
}
