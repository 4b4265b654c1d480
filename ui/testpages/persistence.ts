// Test page: drives the real campaign and sender account stores in the real web view, so the
// end-to-end tests can write them, restart the application and read them back, and time a save
// to a large partitioned store.

import { useSenderAccountsStore, type SenderAccountInput } from '../senders';
import { useCampaignStore, type CampaignInput } from '../campaignDomain';
import { useStorageNoticeStore } from '../platform/storage';
import { timeOneSmallChange } from './benchStore';

export const knownCampaigns: CampaignInput[] = [1, 2].map((n) => ({
  name: `Persistence check ${n}`,
  templateId: `template-persist-${n}`,
  templateName: 'Persistence template',
  subject: `Subject ${n}`,
  previewText: 'Preview',
  plainTextContent: `Hello {{firstName}}, message ${n}.`,
  htmlContent: '',
  templateFormat: 'plain-text',
  mergeTags: ['firstName'],
  attachments: [],
  senderAccountId: null,
  senderName: 'Persistence Sender',
  senderEmail: 'persist-smtp@example.com',
  sendingMode: 'single',
  senderPoolAccountIds: [],
  senderRotationStrategy: 'round-robin',
  senderFailoverEnabled: true,
  contactListId: 'list-persist',
  contactList: 'Persistence list',
  recipientCount: 2,
  recipientSnapshot: ['ann', 'ravi'].map((who) => ({
    contactId: `contact-${who}`,
    email: `${who}@example.com`,
    firstName: who,
    lastName: 'Test',
    company: 'Velmora',
    phone: '',
    jobTitle: '',
    country: 'IN',
    city: 'Pune',
    tags: ['persist'],
  })),
  audienceSnapshotCreatedAt: '2025-01-01T00:00:00.000Z',
  scheduledAt: n === 2 ? '2031-01-01T09:00:00.000Z' : null,
  scheduledTimezone: 'Asia/Kolkata',
}));

export const knownAccount: SenderAccountInput = {
  name: 'Persistence Sender',
  email: 'persist-smtp@example.com',
  provider: 'smtp',
  dailyLimit: 120,
  smtpEnabled: true,
  imapEnabled: false,
  warmupEnabled: true,
  smtpHost: 'smtp.example.com',
  smtpPort: 587,
  smtpUsername: 'persist-smtp@example.com',
  smtpSecurity: 'startTls',
  smtpVerified: true,
  signature: 'Regards',
  color: '#336699',
};

async function loaded(): Promise<void> {
  await Promise.all([useCampaignStore.persist.whenHydrated(), useSenderAccountsStore.persist.whenHydrated()]);
}

async function writeStores(): Promise<void> {
  await loaded();
  const campaigns = useCampaignStore.getState();
  const ids = knownCampaigns.map((input) => campaigns.addCampaign(input));
  campaigns.updateCampaignStatus(ids[0], 'paused');
  const accounts = useSenderAccountsStore.getState();
  const added = accounts.addAccount(knownAccount);
  if (!added.success) throw new Error(added.message);
  const oauth = accounts.addOAuthAccount({
    name: 'Persistence Google',
    email: 'persist-oauth@example.com',
    provider: 'gmail',
    providerAccountId: 'google-persist-1',
    scopes: ['https://www.googleapis.com/auth/gmail.send'],
    connectedAt: '2025-01-01T00:00:00Z',
    configurationSource: 'velmora',
  });
  if (!oauth.success) throw new Error(oauth.message);
  useSenderAccountsStore.getState().incrementSentToday(oauth.accountId, 3);
  useSenderAccountsStore.getState().recordDeliveryFailure(oauth.accountId, 'Rate limited.');
  await Promise.all([useCampaignStore.persist.flush(), useSenderAccountsStore.persist.flush()]);
}

async function readStores(): Promise<unknown> {
  await loaded();
  return {
    campaigns: useCampaignStore.getState().campaigns,
    accounts: useSenderAccountsStore.getState().accounts,
    loadStates: { campaigns: useCampaignStore.persist.loadState(), accounts: useSenderAccountsStore.persist.loadState() },
    notices: useStorageNoticeStore.getState().notices,
  };
}

async function benchPersist(records: number): Promise<{ ms: number }> {
  return { ms: await timeOneSmallChange(records) };
}

export interface PersistenceTestApi {
  writeStores(): Promise<void>;
  readStores(): Promise<unknown>;
  benchPersist(records: number): Promise<{ ms: number }>;
}

(window as unknown as { velmoraTest: PersistenceTestApi }).velmoraTest = { writeStores, readStores, benchPersist };
document.body.dataset.ready = 'true';
