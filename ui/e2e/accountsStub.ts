// Scripted answers of the core's mail, credential and sign-in commands for the Sender Accounts
// page tests, on top of the shell stub. A command without a script falls through to the shell
// stub, which rejects it as an unregistered command, as the real core does.
import type { Page } from '@playwright/test';
import { installNativeStub, recordedCalls } from './nativeStub';

// One answer: a value, a rejection text, or held until the test releases it.
export type StubAnswer = { value: unknown } | { error: string } | { hold: true };
// A list is answered in order; its last entry then answers every further call.
export type StubScript = Record<string, StubAnswer | StubAnswer[]>;

interface Held {
  resolve: (value: unknown) => void;
  reject: (reason: unknown) => void;
}

declare global {
  interface Window {
    __accountsStub?: { answers: StubScript; held: Record<string, Held[]> };
    __releaseHeld?: (cmd: string, answer: StubAnswer) => void;
  }
}

export async function installAccountsStub(page: Page, script: StubScript = {}): Promise<void> {
  await installNativeStub(page);
  await page.addInitScript((answers) => {
    const stub = { answers, held: {} as Record<string, Held[]> };
    window.__accountsStub = stub;
    const handlers = window.webkit!.messageHandlers!;
    const fallback = handlers.velmora!;
    handlers.velmora = {
      async postMessage(message: unknown) {
        const { cmd } = message as { cmd: string };
        const entry = stub.answers[cmd];
        if (!entry) return fallback.postMessage(message);
        window.__velmoraCalls!.push({ handler: 'velmora', message: structuredClone(message) as { cmd: string } });
        const answer = Array.isArray(entry) ? (entry.length > 1 ? entry.shift()! : entry[0]) : entry;
        if ('hold' in answer) {
          return new Promise((resolve, reject) => {
            (stub.held[cmd] ??= []).push({ resolve, reject });
          });
        }
        if ('error' in answer) throw new Error(answer.error);
        return answer.value;
      },
    };
    window.__releaseHeld = (cmd, answer) => {
      const waiting = stub.held[cmd]?.shift();
      if (!waiting) throw new Error(`No call of ${cmd} is held.`);
      if ('error' in answer) waiting.reject(new Error(answer.error));
      else if ('value' in answer) waiting.resolve(answer.value);
    };
  }, script);
}

// Changes the answers of a page that is already running.
export async function scriptAnswers(page: Page, script: StubScript): Promise<void> {
  await page.evaluate((more) => Object.assign(window.__accountsStub!.answers, more), script);
}

export async function releaseHeld(page: Page, cmd: string, answer: StubAnswer): Promise<void> {
  await page.evaluate(([name, given]) => window.__releaseHeld!(name as string, given as StubAnswer), [cmd, answer] as const);
}

// The page's commands, without the frame's own release check.
export async function commandCalls(page: Page, cmd?: string): Promise<Array<{ cmd: string; args: Record<string, unknown> }>> {
  const calls = await recordedCalls(page);
  return calls
    .filter((call) => call.handler === 'velmora' && call.message.cmd !== 'release_get_json')
    .filter((call) => cmd === undefined || call.message.cmd === cmd)
    .map((call) => ({ cmd: String(call.message.cmd), args: call.message.args ?? {} }));
}

// Puts sender records in the page's storage before it loads; a sent-today date of "today" becomes
// the browser's local date.
export async function seedSenders(page: Page, accounts: Array<Record<string, unknown>>): Promise<void> {
  await page.addInitScript((stored) => {
    const now = new Date();
    const today = [now.getFullYear(), now.getMonth() + 1, now.getDate()].map((part) => String(part).padStart(2, '0')).join('-');
    const dated = stored.map((account) => (account.sentTodayDate === 'today' ? { ...account, sentTodayDate: today } : account));
    window.localStorage.setItem('velmora-sender-accounts', JSON.stringify({ state: { accounts: dated }, version: 6 }));
  }, accounts);
}

export function sender(overrides: Record<string, unknown> = {}): Record<string, unknown> {
  return {
    id: 'account-1-aaaaaa',
    name: 'Sales',
    email: 'sales@example.com',
    provider: 'smtp',
    status: 'connected',
    connectionMethod: 'smtp',
    dailyLimit: 100,
    sentToday: 0,
    sentTodayDate: 'today',
    smtpEnabled: true,
    imapEnabled: false,
    warmupEnabled: false,
    smtpHost: 'smtp.example.com',
    smtpPort: 587,
    smtpUsername: 'sales@example.com',
    smtpSecurity: 'startTls',
    smtpVerified: true,
    imapVerified: false,
    oauthConnected: false,
    oauthScopes: [],
    signature: '',
    color: '#6F1D1B',
    createdAt: '2030-01-01T00:00:00.000Z',
    updatedAt: '2030-01-01T00:00:00.000Z',
    healthStatus: 'healthy',
    totalDeliveryAttempts: 0,
    acceptedDeliveries: 0,
    failedDeliveryAttempts: 0,
    consecutiveFailures: 0,
    ...overrides,
  };
}

export function oauthSender(provider: 'gmail' | 'outlook' | 'zoho', overrides: Record<string, unknown> = {}): Record<string, unknown> {
  return sender({
    provider,
    connectionMethod: 'oauth',
    smtpEnabled: false,
    smtpVerified: false,
    smtpHost: undefined,
    smtpPort: undefined,
    smtpUsername: undefined,
    smtpSecurity: undefined,
    oauthConnected: true,
    oauthProviderAccountId: `${provider}-1`,
    color: '#4285F4',
    ...overrides,
  });
}
