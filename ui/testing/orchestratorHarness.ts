// A scripted sending service, a PDF service and a clock for orchestrator tests.

import type { SendEmailRequest, SendEmailResult, SenderAccount } from '../senders';
import { senderAccount } from './senderFixtures';
import type { PickedEmailAttachment } from '../templateDomain';
import type { Contact } from '../contacts';
import { CampaignOrchestrator } from '../campaignDomain/orchestrator/campaignOrchestrator';
import type { ExecutionRequest, OrchestratorClock, OrchestratorPdfService, OrchestratorSendingService } from '../campaignDomain/orchestrator/orchestratorTypes';

export function sender(id: string, overrides: Partial<SenderAccount> = {}): SenderAccount {
  return senderAccount({ id, name: `Sender ${id}`, email: `${id}@senders.test`, dailyLimit: 100, sentToday: 0, ...overrides });
}

export function contact(email: string, overrides: Partial<Contact> = {}): Contact {
  return {
    id: `contact-${email.trim().toLowerCase()}`,
    email,
    firstName: 'Ann',
    lastName: 'Lee',
    company: 'Acme',
    phone: '',
    jobTitle: '',
    country: '',
    city: '',
    tags: ['lead'],
    listIds: ['list-1'],
    status: 'active',
    source: 'manual',
    hasReplied: false,
    createdAt: '2025-01-01T00:00:00.000Z',
    updatedAt: '2025-01-01T00:00:00.000Z',
    ...overrides,
  };
}

export function audience(count: number): Contact[] {
  return Array.from({ length: count }, (_, index) => contact(`r${index + 1}@example.com`));
}

type Rule = (request: SendEmailRequest) => SendEmailResult | undefined;

export interface SentMessage {
  sender: string;
  to: string;
  request: SendEmailRequest;
  accepted: boolean;
}

// Accepts every send unless a rule answers first. Sends can be held until released, to put a
// pause in the middle of a batch.
export class ScriptedSending implements OrchestratorSendingService {
  readonly calls: SentMessage[] = [];
  readonly notReady = new Set<string>();
  private rules: Rule[] = [];
  private held: Array<() => void> | null = null;
  // The requests of the held sends, oldest first.
  private heldRequests: SendEmailRequest[] = [];
  inFlight = 0;
  maxInFlight = 0;

  fail(senderId: string, errorType: SendEmailResult['errorType'], message: string, recipient?: string): this {
    this.rules.push((request) =>
      request.account.id === senderId && (recipient === undefined || request.toEmail === recipient) ? { success: false, message, errorType } : undefined,
    );
    return this;
  }

  throwFor(senderId: string, error: unknown): this {
    this.rules.push((request) => {
      if (request.account.id === senderId) throw error;
      return undefined;
    });
    return this;
  }

  hold(): void {
    this.held = [];
  }

  // Sends answer as they would without any rule.
  clearRules(): void {
    this.rules = [];
  }

  waitingRequests(): SendEmailRequest[] {
    return [...this.heldRequests];
  }

  release(): void {
    const waiting = this.held ?? [];
    this.held = null;
    for (const resume of waiting) resume();
  }

  // Lets the oldest held send go on; the others stay held.
  releaseOne(): void {
    this.held?.shift()?.();
  }

  get waiting(): number {
    return this.held?.length ?? 0;
  }

  checkReadiness(account: SenderAccount) {
    return this.notReady.has(account.id) ? { ready: false, message: `${account.name} is not ready.` } : { ready: true, message: 'ready' };
  }

  async send(request: SendEmailRequest): Promise<SendEmailResult> {
    this.inFlight += 1;
    this.maxInFlight = Math.max(this.maxInFlight, this.inFlight);
    try {
      if (this.held) {
        this.heldRequests.push(request);
        await new Promise<void>((resume) => this.held?.push(resume));
        this.heldRequests.splice(this.heldRequests.indexOf(request), 1);
      }
      else await Promise.resolve();
      let result: SendEmailResult = { success: true, message: 'queued as 1' };
      for (const rule of this.rules) {
        const answer = rule(request);
        if (answer) {
          result = answer;
          break;
        }
      }
      this.calls.push({ sender: request.account.id, to: request.toEmail, request, accepted: result.success });
      return result;
    } catch (error) {
      this.calls.push({ sender: request.account.id, to: request.toEmail, request, accepted: false });
      throw error;
    } finally {
      this.inFlight -= 1;
    }
  }

  acceptedTo(): string[] {
    return this.calls.filter((call) => call.accepted).map((call) => call.to);
  }

  sendersOf(to: string): string[] {
    return this.calls.filter((call) => call.to === to).map((call) => call.sender);
  }
}

export class FakePdfService implements OrchestratorPdfService {
  readonly written: PickedEmailAttachment[] = [];
  readonly removed: string[] = [];
  failWith: string | null = null;

  async createPdfAttachment(html: string, fileName: string): Promise<PickedEmailAttachment> {
    if (this.failWith) throw new Error(this.failWith);
    const attachment = { id: `pdf-${this.written.length + 1}`, name: fileName, path: `/tmp/pdf-${this.written.length + 1}-${fileName}`, size: html.length, contentType: 'application/pdf' };
    this.written.push(attachment);
    return attachment;
  }

  async removePdfAttachment(attachment: PickedEmailAttachment | null | undefined): Promise<void> {
    if (attachment?.path) this.removed.push(attachment.path);
  }

  get leftOver(): string[] {
    return this.written.map((attachment) => attachment.path).filter((path) => !this.removed.includes(path));
  }
}

// A clock that stands still except when the run sleeps.
export class FakeClock implements OrchestratorClock {
  readonly sleeps: number[] = [];
  private time = Date.parse('2025-03-01T10:00:00.000Z');

  now(): Date {
    return new Date(this.time);
  }

  async sleep(ms: number): Promise<void> {
    this.sleeps.push(ms);
    this.time += ms;
  }
}

export function harness() {
  const sending = new ScriptedSending();
  const pdf = new FakePdfService();
  const clock = new FakeClock();
  const orchestrator = new CampaignOrchestrator({ services: { sending, pdf, clock } });
  return { sending, pdf, clock, orchestrator };
}

export function request(overrides: Partial<ExecutionRequest> = {}): ExecutionRequest {
  return {
    campaign: { id: 'campaign-1', attachments: [] },
    contacts: audience(3),
    template: { subject: 'Hello {{firstName}}', plainTextContent: 'Hi {{firstName}}', htmlContent: '<p>Hi {{firstName}}</p>' },
    sender: sender('a'),
    sendDelayMs: 0,
    ...overrides,
  };
}
