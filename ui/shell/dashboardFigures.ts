// The home dashboard's figures, setup steps and score, from the workspace's stores.
import type { PageId } from './navigation';

export interface DashboardCampaign {
  status: string;
  name: string;
  subject: string;
  senderName: string;
  recipientCount: number;
}

export interface DashboardSender {
  status: string;
  dailyLimit: number;
}

export interface DashboardInputs {
  // Newest first, as the campaign store keeps them.
  campaigns: readonly DashboardCampaign[];
  contactCount: number;
  listCount: number;
  senders: readonly DashboardSender[];
}

export interface SetupStep {
  number: number;
  label: string;
  complete: boolean;
  page: PageId;
}

export interface DashboardFigures {
  activeCampaigns: number;
  totalCampaigns: number;
  contacts: number;
  lists: number;
  senders: number;
  connectedSenders: number;
  dailyCapacity: number;
  latestCampaign: DashboardCampaign | null;
  steps: SetupStep[];
  completeSteps: number;
  score: number;
}

export const setupStepCount = 4;

export function dashboardFigures({ campaigns, contactCount, listCount, senders }: DashboardInputs): DashboardFigures {
  const connected = senders.filter((sender) => sender.status === 'connected');
  const dailyCapacity = connected.reduce((sum, sender) => sum + (Number.isFinite(sender.dailyLimit) ? sender.dailyLimit : 0), 0);
  const steps: SetupStep[] = [
    { number: 1, label: 'Connect your first sender account', complete: senders.length > 0, page: 'accounts' },
    { number: 2, label: 'Import a contact list', complete: contactCount > 0 && listCount > 0, page: 'contacts' },
    { number: 3, label: 'Create your first campaign', complete: campaigns.length > 0, page: 'campaigns' },
    // No diagnostic result is kept anywhere, so this step never counts as done.
    { number: 4, label: 'Run a sender health diagnostic', complete: false, page: 'sender-health' },
  ];
  const completeSteps = steps.filter((step) => step.complete).length;
  return {
    activeCampaigns: campaigns.filter((campaign) => campaign.status === 'active').length,
    totalCampaigns: campaigns.length,
    contacts: contactCount,
    lists: listCount,
    senders: senders.length,
    connectedSenders: connected.length,
    dailyCapacity,
    latestCampaign: campaigns[0] ?? null,
    steps,
    completeSteps,
    score: Math.round((completeSteps / setupStepCount) * 100),
  };
}

const grouped = new Intl.NumberFormat();

export function formatCount(value: number): string {
  return grouped.format(value);
}

export function activeCampaignsNote(active: number): string {
  return active === 1 ? '1 campaign currently running' : `${active} campaigns currently running`;
}

export function contactsNote(lists: number): string {
  if (lists === 0) return 'Create your first contact list';
  return `${lists} ${lists === 1 ? 'contact list' : 'contact lists'}`;
}

export function sendersNote(connected: number, dailyCapacity: number): string {
  if (connected === 0) return 'Connect a sender account';
  return `${formatCount(dailyCapacity)} daily sending capacity`;
}
