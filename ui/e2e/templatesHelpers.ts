// Shared steps of the template page tests: stored templates and settings, the native attachment
// picker's answers, and the way to the Templates page.
import { expect, type Page } from '@playwright/test';
import type { CampaignTemplate, PickedEmailAttachment } from '../templateDomain/types';
import { installNativeStub } from './nativeStub';

export function template(overrides: Partial<CampaignTemplate>): CampaignTemplate {
  return {
    id: 'template-1-aaaaaa',
    name: 'Welcome',
    subject: 'Hello {{firstName|there}}',
    plainTextContent: 'Hi {{firstName}}, welcome aboard.',
    htmlContent: '',
    format: 'plain-text',
    status: 'draft',
    attachments: [],
    mergeTags: ['{{firstName|there}}', '{{firstName}}'],
    previewText: '',
    senderDisplayNames: [],
    appendSenderSignature: false,
    deliveryMode: 'email',
    pdfEmailMessage: '',
    pdfFileName: '',
    category: '',
    purpose: 'marketing',
    includeComplianceFooter: false,
    businessName: '',
    postalAddress: '',
    unsubscribeText: 'Unsubscribe from future emails',
    createdAt: '2025-03-05T10:00:00.000Z',
    updatedAt: '2025-03-05T10:00:00.000Z',
    ...overrides,
  };
}

// Stored before the page loads, once: a reload keeps what the page itself wrote since.
export async function seedTemplates(page: Page, templates: CampaignTemplate[]): Promise<void> {
  await page.addInitScript((stored) => {
    const key = 'velmora-template-storage';
    if (window.localStorage.getItem(key) === null) window.localStorage.setItem(key, JSON.stringify({ state: { templates: stored }, version: 3 }));
  }, templates);
}

// The records a partitioned store keeps in the page's IndexedDB database (its manifest lists the
// parts, one record each), in the store's order; empty when nothing is stored.
export function storedRecords<T>(page: Page, key: string): Promise<T[]> {
  return page.evaluate(
    (storeKey) =>
      new Promise<T[]>((resolve, reject) => {
        const open = indexedDB.open('velmora-persistent-storage');
        open.onerror = () => reject(open.error);
        open.onsuccess = () => {
          const db = open.result;
          if (!db.objectStoreNames.contains('persisted-state')) {
            db.close();
            resolve([]);
            return;
          }
          const store = db.transaction('persisted-state', 'readonly').objectStore('persisted-state');
          const head = store.get(storeKey);
          head.onsuccess = () => {
            if (typeof head.result !== 'string') {
              db.close();
              resolve([]);
              return;
            }
            const names: string[] = JSON.parse(head.result).parts ?? [];
            const records: T[] = [];
            let left = names.length;
            if (left === 0) resolve(records);
            names.forEach((name, index) => {
              const part = store.get(name);
              part.onsuccess = () => {
                records[index] = JSON.parse(part.result as string) as T;
                left -= 1;
                if (left === 0) {
                  db.close();
                  resolve(records);
                }
              };
            });
          };
        };
      }),
    key,
  );
}

export function storedTemplates(page: Page): Promise<CampaignTemplate[]> {
  return storedRecords<CampaignTemplate>(page, 'velmora-template-storage');
}

export async function seedSettings(page: Page, settings: Record<string, unknown>): Promise<void> {
  await page.addInitScript((stored) => {
    window.localStorage.setItem('velmora-settings-v1', JSON.stringify({ state: { settings: stored }, version: 3 }));
  }, settings);
}

export type PickAnswer = PickedEmailAttachment[] | { error: string };

declare global {
  interface Window {
    __pickAnswers?: PickAnswer[];
    __pickCalls?: number;
  }
}

// The native stub with `pick_email_attachments` answered from the given list, one answer per call
// in order (an empty list, as a cancelled dialog, once the list is used up).
export async function installStubWithPicker(page: Page, answers: PickAnswer[] = []): Promise<void> {
  await installNativeStub(page);
  await page.addInitScript((queued) => {
    window.__pickAnswers = [...queued];
    window.__pickCalls = 0;
    const handlers = window.webkit?.messageHandlers;
    const core = handlers?.velmora;
    if (!handlers || !core) return;
    const answerCore = core.postMessage.bind(core);
    handlers.velmora = {
      async postMessage(message: unknown) {
        const typed = message as { cmd?: string; args?: Record<string, unknown> };
        if (typed.cmd !== 'pick_email_attachments') return answerCore(message);
        window.__velmoraCalls?.push({ handler: 'velmora', message: typed });
        window.__pickCalls = (window.__pickCalls ?? 0) + 1;
        const answer = window.__pickAnswers?.shift() ?? [];
        if (!Array.isArray(answer)) throw new Error(answer.error);
        return answer;
      },
    };
  }, answers);
}

export async function openTemplatesPage(page: Page): Promise<void> {
  await page.goto('/');
  await page.getByRole('navigation', { name: 'Main navigation' }).getByRole('button', { name: 'Templates', exact: true }).click();
  await expect(page.getByRole('heading', { level: 2, name: 'Email Templates' })).toBeVisible();
}

// Scripts of a template that would leave a mark on the application's window if any of them ran.
export const hostileHtml = [
  '<p>Hello {{firstName}}, this is <b>bold</b>.</p>',
  "<script>window.top.__templateScriptRan = 'inline'; window.top.postMessage('inline script ran', '*');</script>",
  '<img src="data:image/png;base64,broken" alt="probe" onerror="window.top.__templateScriptRan = \'onerror\'; window.top.postMessage(\'onerror ran\', \'*\')">',
  '<script src="/template-probe.js"></script>',
  '<a id="escape" href="/" target="_top">Leave</a>',
].join('\n');

// Serves the external script of `hostileHtml` (same origin, so the page's policy alone would let it
// run) and records whether it was ever fetched. Also listens for messages posted to the window.
export async function armScriptProbes(page: Page): Promise<{ probeRequested: () => boolean }> {
  let requested = false;
  await page.route('**/template-probe.js', (route) => {
    requested = true;
    return route.fulfill({
      contentType: 'text/javascript',
      body: "window.top.__templateScriptRan = 'src'; window.top.postMessage('src script ran', '*');",
    });
  });
  await page.addInitScript(() => {
    const received: unknown[] = [];
    (window as unknown as { __messages: unknown[] }).__messages = received;
    window.addEventListener('message', (event) => received.push(event.data));
  });
  return { probeRequested: () => requested };
}

export async function scriptMarks(page: Page): Promise<{ ran: unknown; messages: unknown[] }> {
  return page.evaluate(() => ({
    ran: (window as unknown as { __templateScriptRan?: unknown }).__templateScriptRan,
    messages: (window as unknown as { __messages?: unknown[] }).__messages ?? [],
  }));
}
