// Real stores (over the in-memory database), a real orchestrator sending through a scripted
// service, and the controller built on them, for tests of the Campaigns page's logic.

import { MemoryNotes } from './memoryNotes';
import { record as deliveryRecord } from './deliveryFixtures';
import type { DeliveryRecord } from '../delivery/deliveryTypes';
import { vi } from 'vitest';
import { checkReadiness, createSenderAccountsStore, localDateKey, type ConnectionVerificationResult, type SenderAccount } from '../senders';
import { senderAccount } from './senderFixtures';
import { createTemplateStore, type CampaignTemplate } from '../templateDomain';
import { storedTemplate } from './templateFixtures';
import { createCampaignRunnerStore } from '../campaignDomain/campaignRunnerStore';
import { createCampaignStore } from '../campaignDomain/campaignStore';
import { createContactStore, type Contact } from '../contacts';
import { createDeliveryReportsStore } from '../delivery/deliveryReportsStore';
import { CampaignOrchestrator } from '../campaignDomain/orchestrator/campaignOrchestrator';
import { FakeClock, FakePdfService, ScriptedSending } from './orchestratorHarness';
import { campaignInput, recipient } from './campaignFixtures';
import type { CampaignInput } from '../campaignDomain/types';
import { CampaignsController, type CampaignsServices } from '../campaigns/page/campaignsController';
import type { PageTimers } from '../campaigns/page/timers';

// Readiness as the application judges it (limits, status, settings), plus senders the test
// declares not ready; connection checks answer as scripted.
export class PageSending extends ScriptedSending {
  readonly verifyFailures = new Map<string, string>();
  readonly verified: string[] = [];
  // While set, connection checks wait for it: a slow preflight.
  verifyGate: Promise<void> | null = null;

  override checkReadiness(account: SenderAccount) {
    if (this.notReady.has(account.id)) return { ready: false, message: `${account.name} is not ready.` };
    return checkReadiness(account);
  }

  async verifyConnection(account: SenderAccount): Promise<ConnectionVerificationResult> {
    this.verified.push(account.id);
    await (this.verifyGate ?? Promise.resolve());
    const failure = this.verifyFailures.get(account.id);
    return failure ? { success: false, message: failure } : { success: true, message: 'SMTP connection verified.' };
  }
}

// A record that failed at the first of three attempts with a network error, rendered for sender
// "a": "Retry failed" and a resume send it again.
export function failedRecord(campaignId: string, email: string, fields: Partial<Record<keyof DeliveryRecord, unknown>> = {}): DeliveryRecord {
  return deliveryRecord(campaignId, email, {
    contactId: `contact-${email}`,
    status: 'failed',
    attempts: 1,
    maxAttempts: 3,
    renderedSubject: 'Hi',
    renderedPlainText: 'Hi',
    lastError: { type: 'network', message: 'Timed out', occurredAt: '2025-03-01T10:00:00.000Z' },
    senderAccountId: 'a',
    senderName: 'Sender a',
    senderEmail: 'a@senders.test',
    ...fields,
  });
}

export function pageSender(id: string, fields: Partial<SenderAccount> = {}): SenderAccount {
  return senderAccount({
    id,
    name: `Sender ${id}`,
    email: `${id}@senders.test`,
    dailyLimit: 100,
    sentToday: 0,
    sentTodayDate: localDateKey(new Date()),
    ...fields,
  });
}

export function readyTemplate(fields: Partial<CampaignTemplate> = {}): CampaignTemplate {
  return storedTemplate({ id: 'template-1', name: 'Welcome', subject: 'Hello {{firstName}}', plainTextContent: 'Hi {{firstName}}', status: 'ready', ...fields });
}

export function activeContact(email: string, fields: Partial<Contact> = {}): Contact {
  return {
    id: `contact-${email}`,
    email,
    firstName: 'Ann',
    lastName: 'Lee',
    company: 'Acme',
    phone: '',
    jobTitle: '',
    country: '',
    city: '',
    tags: [],
    listIds: ['list-1'],
    status: 'active',
    source: 'manual',
    hasReplied: false,
    createdAt: '2025-01-01T00:00:00.000Z',
    updatedAt: '2025-01-01T00:00:00.000Z',
    ...fields,
  };
}

// A campaign input for sender "a" and the given recipients (contact ids "contact-<address>").
export function pageCampaign(addresses: readonly string[], fields: Partial<CampaignInput> = {}): CampaignInput {
  return campaignInput({
    templateId: 'template-1',
    templateName: 'Welcome',
    senderAccountId: 'a',
    senderName: 'Sender a',
    senderEmail: 'a@senders.test',
    recipientSnapshot: addresses.map((address) => recipient(address)),
    recipientCount: addresses.length,
    ...fields,
  });
}

export interface PageHarnessOptions {
  senders?: SenderAccount[];
  templates?: CampaignTemplate[];
  contacts?: Contact[];
  timers?: PageTimers;
  syncAccount?: (account: SenderAccount, limit: number) => Promise<unknown>;
  // The application setting "Confirm before campaign start"; off unless a test turns it on.
  confirmBeforeStart?: boolean;
  // Where runs note their accepted sends (in memory unless given; null: no notes).
  notes?: MemoryNotes | null;
}

export async function pageHarness(options: PageHarnessOptions = {}) {
  const campaigns = createCampaignStore();
  const reports = createDeliveryReportsStore();
  await Promise.all([campaigns.persist.whenHydrated(), reports.persist.whenHydrated()]);
  const runner = createCampaignRunnerStore();
  runner.getState().updateSettings({ ...runner.getState().settings, delaySeconds: 0, concurrentSends: 1 });
  const senders = createSenderAccountsStore();
  senders.setState({ accounts: options.senders ?? [pageSender('a')] });
  const templates = createTemplateStore();
  templates.setState({ templates: options.templates ?? [readyTemplate()] });
  const contacts = createContactStore();
  contacts.setState({ contacts: options.contacts ?? [] });

  const sending = new PageSending();
  const clock = new FakeClock();
  const orchestrator = new CampaignOrchestrator({ services: { sending, pdf: new FakePdfService(), clock } });
  const alerts: string[] = [];
  const logs: Array<[string, unknown]> = [];
  const notes = options.notes === undefined ? new MemoryNotes() : options.notes;
  const services: CampaignsServices = {
    campaigns,
    reports,
    runner,
    senders,
    templates,
    contacts,
    sending,
    orchestrator,
    syncAccount: options.syncAccount ?? vi.fn(async () => undefined),
    alert: (text) => alerts.push(text),
    log: (message, error) => logs.push([message, error]),
    timers: options.timers,
    confirmBeforeStart: () => options.confirmBeforeStart ?? false,
    notes: notes ?? undefined,
  };
  const controller = new CampaignsController(services);
  const campaign = (id: string) => campaigns.getState().campaigns.find((each) => each.id === id);
  const account = (id: string) => senders.getState().accounts.find((each) => each.id === id);
  const report = (id: string) => reports.getState().reports[id];
  const notice = () => controller.state.getState().notice;
  return { services, campaigns, reports, runner, senders, templates, contacts, sending, clock, orchestrator, controller, alerts, logs, campaign, account, report, notice, notes };
}

export type PageHarness = Awaited<ReturnType<typeof pageHarness>>;
