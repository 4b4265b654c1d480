import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { useSenderAccountsStore, type SenderAccountInput } from '../senders';
import { useCampaignStore, type CampaignInput } from '../campaignDomain';
import { HomeDashboard } from './HomeDashboard';
import type { PageId } from './navigation';
import { pageComponents } from './pages';

function campaignInput(name: string): CampaignInput {
  return {
    name,
    templateId: 'template-1',
    templateName: 'Welcome',
    subject: `Subject of ${name}`,
    previewText: '',
    plainTextContent: 'Hi',
    htmlContent: '',
    templateFormat: 'plain-text',
    mergeTags: [],
    attachments: [],
    senderAccountId: 'account-1',
    senderName: 'Sales Team',
    senderEmail: 'sales@example.com',
    sendingMode: 'single',
    senderPoolAccountIds: [],
    senderRotationStrategy: 'round-robin',
    senderFailoverEnabled: false,
    contactListId: 'list-1',
    contactList: 'Leads',
    recipientCount: 0,
    recipientSnapshot: [],
    audienceSnapshotCreatedAt: '2030-01-01T00:00:00.000Z',
    scheduledAt: null,
    scheduledTimezone: 'Asia/Kolkata',
  };
}

function senderInput(email: string, dailyLimit: number): SenderAccountInput {
  return { name: email, email, provider: 'smtp', dailyLimit, smtpEnabled: true, imapEnabled: false, warmupEnabled: false, smtpHost: 'smtp.example.com', smtpPort: 587, smtpUsername: email, smtpSecurity: 'startTls', signature: '', color: '#6f1d1b' };
}

function card(title: string) {
  return screen.getByRole('heading', { name: title }).closest('article') as HTMLElement;
}

let navigations: PageId[] = [];

function renderDashboard() {
  navigations = [];
  return render(<HomeDashboard onNavigate={(page) => navigations.push(page)} />);
}

beforeEach(() => {
  useCampaignStore.setState({ campaigns: [] });
  useSenderAccountsStore.setState({ accounts: [] });
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe('HomeDashboard', () => {
  it('is the home page', () => {
    expect(pageComponents.home).toBe(HomeDashboard);
  });

  it('with no data shows 0 %, 0 of 4 and no campaign', () => {
    renderDashboard();
    expect(screen.getByRole('img', { name: 'Workspace score 0%' }).textContent).toBe('0%');
    expect(screen.getByText('0 of 4 setup steps complete')).toBeTruthy();
    expect(screen.getByText('0 of 4 complete')).toBeTruthy();
    expect(screen.getByText('No campaigns created yet')).toBeTruthy();
    expect(card('Active campaigns').textContent).toContain('0 campaigns currently running');
    expect(card('Total contacts').textContent).toContain('Create your first contact list');
    expect(card('Connected senders').textContent).toContain('Connect a sender account');
    expect(card('Sender health').textContent).toContain('Not tested');
    expect(card('Sender health').textContent).toContain('Run your first diagnostic');
  });

  it('follows the stores live: senders, capacity, campaigns and the score', () => {
    renderDashboard();
    act(() => {
      const store = useSenderAccountsStore.getState();
      for (const [email, limit] of [['a@example.com', 500], ['b@example.com', 1000], ['c@example.com', 300]] as const) store.addAccount(senderInput(email, limit));
      const idOf = (email: string) => useSenderAccountsStore.getState().accounts.find((account) => account.email === email)!.id;
      store.updateStatus(idOf('a@example.com'), 'connected');
      store.updateStatus(idOf('b@example.com'), 'connected');
      store.updateStatus(idOf('c@example.com'), 'disconnected');
    });
    expect(within(card('Connected senders')).getByText('2')).toBeTruthy();
    expect(card('Connected senders').textContent).toContain(`${(1500).toLocaleString()} daily sending capacity`);
    expect(screen.getByText('1 of 4 setup steps complete')).toBeTruthy();

    act(() => {
      useCampaignStore.getState().addCampaign(campaignInput('Spring launch'));
    });
    expect(screen.getByRole('img', { name: 'Workspace score 50%' })).toBeTruthy();
    const activity = screen.getByRole('region', { name: 'Campaign activity' });
    expect(within(activity).getByText('Spring launch')).toBeTruthy();
    expect(within(activity).getByText('Subject of Spring launch')).toBeTruthy();
    expect(within(activity).getByText('draft')).toBeTruthy();
    expect(activity.textContent).toContain('Sender: Sales Team');
    expect(activity.textContent).toContain('Recipients: 0');

    act(() => {
      const id = useCampaignStore.getState().addCampaign(campaignInput('Summer follow-up'));
      useCampaignStore.getState().updateCampaignStatus(id, 'active');
    });
    expect(within(activity).getByText('Summer follow-up')).toBeTruthy();
    expect(card('Active campaigns').textContent).toContain('1 campaign currently running');
    const steps = screen.getByRole('region', { name: 'Getting started' }).querySelectorAll('.setup-item');
    expect(Array.from(steps).map((step) => step.classList.contains('setup-item-complete'))).toEqual([true, false, true, false]);
  });

  it('every link opens its page', () => {
    renderDashboard();
    fireEvent.click(within(screen.getByRole('region', { name: 'Campaign activity' })).getByRole('button', { name: 'Create campaign' }));
    fireEvent.click(screen.getByRole('button', { name: 'Explore AI Studio' }));
    const setup = screen.getByRole('region', { name: 'Getting started' });
    for (const label of ['Connect your first sender account', 'Import a contact list', 'Create your first campaign', 'Run a sender health diagnostic'])
      fireEvent.click(within(setup).getByRole('button', { name: new RegExp(label) }));
    fireEvent.click(screen.getAllByRole('button', { name: 'Create campaign' })[0]);
    expect(navigations).toEqual(['campaigns', 'ai-studio', 'accounts', 'contacts', 'campaigns', 'sender-health', 'campaigns']);
  });
});
