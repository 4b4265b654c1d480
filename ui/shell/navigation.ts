import {
  Bot,
  ChartColumn,
  Contact,
  FileText,
  Flame,
  HeartPulse,
  House,
  Mail,
  Phone,
  ServerCog,
  Settings,
  type LucideIcon,
} from 'lucide-react';

export type PageId =
  | 'home'
  | 'campaigns'
  | 'contacts'
  | 'accounts'
  | 'warmup'
  | 'ai-studio'
  | 'call-center'
  | 'analytics'
  | 'sender-health'
  | 'templates'
  | 'settings';

export interface NavigationItem {
  id: PageId;
  label: string;
  description: string;
  icon: LucideIcon;
}

// The sidebar's entries, in order; the label is also the top bar's title.
export const navigationItems: readonly NavigationItem[] = [
  { id: 'home', label: 'Home', description: 'Your daily command centre', icon: House },
  { id: 'campaigns', label: 'Campaigns', description: 'Create and manage outreach', icon: Mail },
  { id: 'contacts', label: 'Contacts', description: 'Lists, leads and segmentation', icon: Contact },
  { id: 'accounts', label: 'Sender Accounts', description: 'Email identities and sending capacity', icon: ServerCog },
  { id: 'warmup', label: 'Warm-up', description: 'Sender reputation planning and progress', icon: Flame },
  { id: 'ai-studio', label: 'AI Studio', description: 'Agentic AI and content tools', icon: Bot },
  { id: 'call-center', label: 'Call Center', description: 'Agents, calls and follow-ups', icon: Phone },
  { id: 'analytics', label: 'Analytics', description: 'Performance and conversions', icon: ChartColumn },
  { id: 'sender-health', label: 'Sender Health', description: 'Deliverability diagnostics', icon: HeartPulse },
  { id: 'templates', label: 'Templates', description: 'Reusable campaign content', icon: FileText },
  { id: 'settings', label: 'Settings', description: 'Accounts and preferences', icon: Settings },
];

export function navigationItem(id: PageId): NavigationItem {
  return navigationItems.find((item) => item.id === id) ?? navigationItems[0];
}

// Initials of a user label: the first letters of its first and last words, upper-cased.
export function userInitials(label: string): string {
  const words = label.trim().split(/\s+/).filter((word) => word !== '');
  if (words.length === 0) return '';
  const first = Array.from(words[0])[0] ?? '';
  const last = words.length > 1 ? (Array.from(words[words.length - 1])[0] ?? '') : '';
  return `${first}${last}`.toUpperCase();
}
