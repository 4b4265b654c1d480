import { expect, test, type Locator, type Page } from '@playwright/test';
import { installAccountsStub, oauthSender, scriptAnswers, sender, type StubScript } from './accountsStub';
import { measureContrast } from './contrastMeasure';
import { installNativeStub } from './nativeStub';
import { installUpdaterStub, mandatoryRelease } from './updaterStub';

// Every text a user sees must stand out from what is painted behind it (WCAG AA): body and control
// text at least 4.5:1, large text (24 px, or 18.66 px bold) at least 3:1, in both themes, on
// every page of the navigation with data in it and in every dialog and side panel. The
// background is the worst pixel actually painted under the text (see contrastMeasure.ts), so
// gradients, pictures and layers that are no ancestor of the text count as they look.

type Theme = 'light' | 'dark';

const PAGES = ['Home', 'Campaigns', 'Contacts', 'Sender Accounts', 'Warm-up', 'AI Studio', 'Call Center', 'Analytics', 'Sender Health', 'Templates', 'Settings'];

const AT = '2025-06-01T00:00:00.000Z';
const smtpAccepted = { value: { success: true, message: 'Email accepted by the SMTP server.', serverResponse: '250 2.0.0 Ok: queued' } };
const credentialStored = { value: { success: true, message: '', credentialExists: true } };

function template(fields: Record<string, unknown>) {
  return {
    subject: 'Hello {{firstName}}', plainTextContent: 'Hi {{firstName}}, a short note from us.', htmlContent: '', format: 'plain-text', status: 'ready',
    attachments: [], mergeTags: ['firstName'], previewText: '', senderDisplayNames: [], appendSenderSignature: false, deliveryMode: 'email',
    pdfEmailMessage: '', pdfFileName: '', category: 'Onboarding', purpose: 'marketing', includeComplianceFooter: false, businessName: '', postalAddress: '',
    unsubscribeText: 'Unsubscribe', createdAt: AT, updatedAt: AT, ...fields,
  };
}

function contact(id: string, email: string, firstName: string, status = 'active', listIds = ['list-leads']) {
  return {
    id, email, firstName, lastName: 'Lee', company: 'Acme', phone: '', jobTitle: 'Buyer', country: '', city: 'Pune', tags: ['vip'], listIds, status,
    source: 'manual', hasReplied: false, createdAt: AT, updatedAt: AT,
  };
}

// What a test adds to the common set-up: answers of the core, senders, stored entries.
interface Extra {
  script?: StubScript;
  accounts?: Array<Record<string, unknown>>;
  seeds?: Record<string, unknown>;
}

// Senders, templates and contacts in several states, stored before the page's first load; the
// campaigns come from the page itself (see runCampaign).
async function openApp(page: Page, theme: Theme, extra: Extra = {}): Promise<void> {
  await installAccountsStub(page, { has_smtp_credential: credentialStored, send_saved_smtp_test_email: smtpAccepted, send_smtp_test_email: smtpAccepted, ...extra.script });
  const now = new Date();
  const today = [now.getFullYear(), now.getMonth() + 1, now.getDate()].map((part) => String(part).padStart(2, '0')).join('-');
  const seeds = {
    'velmora-settings-v1': { state: { settings: { application: { theme } } }, version: 3 },
    'velmora-sender-accounts': {
      version: 6,
      state: {
        accounts: [
          sender({ sentTodayDate: today, sentToday: 12, totalDeliveryAttempts: 40, acceptedDeliveries: 38, failedDeliveryAttempts: 2 }),
          sender({ id: 'account-2-bbbbbb', name: 'Support', email: 'support@example.com', status: 'error', healthStatus: 'warning', smtpVerified: false, consecutiveFailures: 3, sentTodayDate: today }),
          sender({ id: 'account-3-cccccc', name: 'Growth', email: 'growth@example.com', warmupEnabled: true, sentTodayDate: today }),
          ...(extra.accounts ?? []),
        ],
      },
    },
    'velmora-template-storage': {
      version: 3,
      state: {
        templates: [
          template({ id: 'template-welcome', name: 'Welcome note' }),
          template({ id: 'template-html', name: 'Launch letter', format: 'html', htmlContent: '<p>Hello {{firstName}}</p>', status: 'draft' }),
          template({ id: 'template-old', name: 'Old offer', status: 'archived' }),
        ],
      },
    },
    'velmora-contact-storage': {
      version: 2,
      state: {
        lists: [
          { id: 'list-leads', name: 'Leads', description: 'Warm leads', color: '#3F6486', createdAt: AT, updatedAt: AT },
          { id: 'list-events', name: 'Events', description: '', color: '#B98512', createdAt: AT, updatedAt: AT },
        ],
        contacts: [
          contact('c1', 'ann@example.com', 'Ann'),
          contact('c2', 'bob@example.com', 'Bob'),
          contact('c3', 'cy@example.com', 'Cy', 'active', ['list-leads', 'list-events']),
          contact('c4', 'gone@example.com', 'Gone', 'bounced'),
          contact('c5', 'stop@example.com', 'Stop', 'unsubscribed', []),
        ],
      },
    },
    ...extra.seeds,
  };
  await page.addInitScript((entries) => {
    if (window.sessionStorage.getItem('seeded') !== null) return;
    window.sessionStorage.setItem('seeded', '1');
    for (const [key, value] of Object.entries(entries)) window.localStorage.setItem(key, JSON.stringify(value));
  }, seeds);
  await page.goto('/');
  await expect(page.locator('html')).toHaveAttribute('data-theme', theme);
}

async function go(page: Page, label: string): Promise<void> {
  // A notification's shadow darkens what lies under it for a few seconds: the pages are judged
  // without them (runCampaign judges one).
  const dismiss = page.getByRole('button', { name: 'Dismiss notification' });
  while ((await dismiss.count()) > 0) await dismiss.first().click();
  await page.getByRole('navigation', { name: 'Main navigation' }).getByRole('button', { name: label, exact: true }).click();
  await expect(page.locator('.topbar-title h1')).toHaveText(label);
  // Let entry animations settle.
  await page.waitForTimeout(400);
}

// What fell short, one line per text, and what could not be seen, over one test.
class Findings {
  failing: string[] = [];
  unseen: string[] = [];
  measured = 0;

  async check(page: Page, where: string, scope?: Locator): Promise<void> {
    let selector = 'body';
    if (scope) {
      await expect(scope).toBeVisible();
      await page.waitForTimeout(300);
      await page.evaluate(() => document.querySelectorAll('[data-contrast-scope]').forEach((node) => node.removeAttribute('data-contrast-scope')));
      await scope.evaluate((node) => node.setAttribute('data-contrast-scope', ''));
      selector = '[data-contrast-scope]';
    }
    const { findings, unseen } = await measureContrast(page, selector);
    // A view of which no text could be judged would pass unseen.
    expect(findings.length, `texts measured in ${where}`).toBeGreaterThan(0);
    this.measured += findings.length;
    for (const finding of findings) {
      const least = finding.large ? 3 : 4.5;
      if (finding.ratio < least) this.failing.push(`${where}: "${finding.text}" ${finding.ratio}:1, at least ${least}:1 (${finding.selector}; ${finding.colours.join(' on ')})`);
    }
    this.unseen.push(...unseen.map((line) => `${where}: ${line}`));
  }

  // Opens a dialog or panel, measures it, and closes it again.
  async dialog(page: Page, where: string, open: () => Promise<unknown>, dialog: Locator, close: () => Promise<unknown> = () => page.keyboard.press('Escape')): Promise<void> {
    await open();
    await this.check(page, where, dialog);
    await close();
    await expect(dialog).toBeHidden();
  }

  expectNone(): void {
    test.info().annotations.push({ type: 'texts measured', description: String(this.measured) });
    if (this.unseen.length > 0) test.info().annotations.push({ type: 'texts out of sight (not judged)', description: this.unseen.join('\n') });
    expect(this.measured, 'texts measured').toBeGreaterThan(0);
    expect(this.failing, 'texts under WCAG AA contrast').toEqual([]);
  }
}

async function cardAction(page: Page, name: string, action: string): Promise<void> {
  await page.getByRole('button', { name: `Open actions for ${name}` }).click();
  await page.getByRole('menu', { name: `Actions for ${name}` }).getByRole('menuitem', { name: action }).click();
}

// Creates a campaign through the campaign form (measured on the way) and runs it to the end.
async function runCampaign(page: Page, findings: Findings | null, name: string): Promise<void> {
  await page.locator('.campaigns-header').getByRole('button', { name: 'Create campaign' }).click();
  const form = page.getByRole('dialog', { name: 'Create a campaign' });
  await form.getByLabel('Campaign name').fill(name);
  await form.getByLabel('Email template').selectOption('template-welcome');
  await form.getByLabel('Sender account').selectOption('account-1-aaaaaa');
  await form.getByLabel('Contact list').selectOption('list-leads');
  if (findings) await findings.check(page, 'campaign form', form);
  await form.getByRole('button', { name: 'Create draft' }).click();
  await expect(form).toBeHidden();
  if (findings) await findings.check(page, 'notification', page.locator('.ui-toast').filter({ hasText: 'Campaign created' }));
  await cardAction(page, name, 'Send now');
  const confirmation = page.getByRole('alertdialog', { name: `Start “${name}”?` });
  if (findings) await findings.check(page, 'start confirmation', confirmation);
  await confirmation.getByRole('button', { name: 'Start sending' }).click();
  await expect(page.getByRole('article', { name })).toContainText('Completed');
}

for (const theme of ['light', 'dark'] as const) {
  test.describe(`${theme} theme`, () => {
    test('every page of the navigation, with data', async ({ page }) => {
      test.setTimeout(240_000);
      await openApp(page, theme);
      await go(page, 'Campaigns');
      await runCampaign(page, null, 'Spring outreach');
      await page.locator('.campaigns-header').getByRole('button', { name: 'Create campaign' }).click();
      const form = page.getByRole('dialog', { name: 'Create a campaign' });
      await form.getByLabel('Campaign name').fill('Autumn draft');
      await form.getByLabel('Email template').selectOption('template-welcome');
      await form.getByLabel('Sender account').selectOption('account-1-aaaaaa');
      await form.getByLabel('Contact list').selectOption('list-leads');
      await form.getByRole('button', { name: 'Create draft' }).click();
      await expect(form).toBeHidden();
      const findings = new Findings();
      for (const label of PAGES) {
        await go(page, label);
        await findings.check(page, label);
      }
      // Every section of the Settings page (the first was measured above).
      const sections = page.getByRole('navigation', { name: 'Settings sections' }).getByRole('button');
      const names = await sections.allTextContents();
      expect(names.length).toBeGreaterThan(1);
      for (let index = 1; index < names.length; index += 1) {
        await sections.nth(index).click();
        await page.waitForTimeout(200);
        await findings.check(page, `Settings, ${names[index].trim()}`);
      }
      findings.expectNone();
    });

    test('the mandatory-update gate', async ({ page }) => {
      await page.addInitScript((chosen) => {
        window.localStorage.setItem('velmora-settings-v1', JSON.stringify({ state: { settings: { application: { theme: chosen } } }, version: 3 }));
      }, theme);
      await installNativeStub(page);
      await installUpdaterStub(page, { releaseReplies: [mandatoryRelease()] });
      await page.goto('/');
      const findings = new Findings();
      await findings.check(page, 'mandatory-update gate', page.getByRole('alertdialog', { name: 'Update required to continue' }));
      findings.expectNone();
    });

    test('the campaign dialogs: form, start confirmation, report, details, delete', async ({ page }) => {
      test.setTimeout(240_000);
      await openApp(page, theme);
      await go(page, 'Campaigns');
      const findings = new Findings();
      await runCampaign(page, findings, 'Spring outreach');
      const card = page.getByRole('article', { name: 'Spring outreach' });
      await findings.dialog(page, 'delivery report', () => card.getByRole('button', { name: 'Report' }).click(), page.getByRole('dialog').filter({ hasText: 'Spring outreach' }).first());
      await findings.dialog(
        page,
        'campaign details',
        () => cardAction(page, 'Spring outreach', 'View campaign details'),
        page.getByRole('dialog', { name: 'Campaign details for Spring outreach' }),
      );
      await findings.dialog(page, 'delete confirmation', () => cardAction(page, 'Spring outreach', 'Delete'), page.getByRole('alertdialog'));

      // A campaign whose sender lost its password cannot start: the "needs attention" dialog.
      await page.locator('.campaigns-header').getByRole('button', { name: 'Create campaign' }).click();
      const form = page.getByRole('dialog', { name: 'Create a campaign' });
      await form.getByLabel('Campaign name').fill('Autumn draft');
      await form.getByLabel('Email template').selectOption('template-welcome');
      await form.getByLabel('Sender account').selectOption('account-1-aaaaaa');
      await form.getByLabel('Contact list').selectOption('list-leads');
      await form.getByRole('button', { name: 'Create draft' }).click();
      await expect(form).toBeHidden();
      await scriptAnswers(page, { has_smtp_credential: { value: { success: true, message: '', credentialExists: false } } });
      await findings.dialog(
        page,
        'campaign needs attention',
        () => cardAction(page, 'Autumn draft', 'Send now'),
        page.getByRole('alertdialog', { name: '“Autumn draft” needs attention' }),
        () => page.getByRole('alertdialog').getByRole('button', { name: 'Close', exact: true }).click(),
      );
      await page.getByRole('button', { name: 'Select all visible' }).click();
      await findings.dialog(
        page,
        'bulk delete campaigns',
        () => page.getByRole('button', { name: 'Delete selected' }).click(),
        page.getByRole('alertdialog', { name: 'Delete 2 selected campaigns?' }),
        () => page.getByRole('alertdialog').getByRole('button', { name: 'Cancel' }).click(),
      );
      findings.expectNone();
    });

    test('the contact dialogs: contact form, import, paste, list form, list and bulk actions, delete confirmations', async ({ page }) => {
      test.setTimeout(240_000);
      await openApp(page, theme);
      await go(page, 'Contacts');
      const findings = new Findings();
      await findings.dialog(page, 'contact form', () => page.getByRole('button', { name: 'Add contact' }).first().click(), page.getByRole('dialog').first());
      await findings.dialog(page, 'import', () => page.getByRole('button', { name: /^Import/ }).first().click(), page.getByRole('dialog').first());
      await findings.dialog(page, 'list form', () => page.getByRole('button', { name: /New list|Create list/ }).first().click(), page.getByRole('dialog').first());
      await findings.dialog(page, 'delete contact', () => page.getByRole('button', { name: 'Delete ann@example.com' }).first().click(), page.getByRole('alertdialog').first());
      await findings.dialog(page, 'delete list', async () => {
        await page.getByRole('button', { name: 'Open actions for Leads' }).click();
        await findings.check(page, 'list menu', page.getByRole('menu').first());
        await page.getByRole('menuitem', { name: 'Delete list' }).click();
      }, page.getByRole('alertdialog').first());
      const paste = page.getByRole('dialog', { name: 'Paste emails' });
      await page.locator('.contacts-header').getByRole('button', { name: 'Paste emails' }).click();
      await paste.getByLabel('Email addresses').fill(['new@example.com', 'a,b@c.d', 'ann@example.com', 'bad 1'].join('\n'));
      await expect(paste.getByLabel('Invalid entries').locator('li')).not.toHaveCount(0);
      await findings.check(page, 'paste emails, with refused lines', paste);
      await page.keyboard.press('Escape');
      await expect(paste).toBeHidden();
      await page.getByRole('checkbox', { name: 'Select all visible contacts' }).check();
      await findings.check(page, 'contacts with a selection');
      await findings.dialog(page, 'add to list', () => page.getByRole('button', { name: 'Add to list' }).click(), page.getByRole('dialog').first());
      await findings.dialog(page, 'change status', async () => {
        await page.getByRole('button', { name: 'Change status' }).click();
        await page.getByRole('menu', { name: 'Change selected contacts status' }).getByRole('menuitem', { name: 'Unsubscribed' }).click();
      }, page.getByRole('alertdialog').first());
      await findings.dialog(page, 'delete selected contacts', () => page.getByRole('button', { name: 'Delete', exact: true }).click(), page.getByRole('alertdialog').first(), () => page.getByRole('alertdialog').getByRole('button', { name: 'Cancel' }).click());
      findings.expectNone();
    });

    test('the sender dialogs: provider choice, sender form, send-test, delete confirmation', async ({ page }) => {
      test.setTimeout(240_000);
      await openApp(page, theme);
      await go(page, 'Sender Accounts');
      const findings = new Findings();
      const chooser = page.getByRole('dialog').first();
      await page.locator('.accounts-header').getByRole('button', { name: 'Add sender account' }).click();
      await findings.check(page, 'provider choice', chooser);
      await chooser.getByRole('region', { name: 'SMTP' }).getByRole('button', { name: 'Continue' }).click();
      await findings.check(page, 'sender form', page.getByRole('dialog').first());
      await page.keyboard.press('Escape');
      await expect(page.getByRole('dialog')).toHaveCount(0);
      const sales = page.locator('.sender-account-card, article').filter({ hasText: 'sales@example.com' }).first();
      await findings.dialog(page, 'send-test', () => sales.getByRole('button', { name: /Send test/ }).first().click(), page.getByRole('dialog').first());
      // The same dialog when it finds the password gone.
      await scriptAnswers(page, { has_smtp_credential: { value: { success: true, message: '', credentialExists: false } } });
      await findings.dialog(
        page,
        'send-test, the password missing',
        async () => {
          await sales.getByRole('button', { name: /Send test/ }).first().click();
          await expect(page.locator('.send-test-readiness')).toBeVisible();
        },
        page.getByRole('dialog').first(),
      );
      await scriptAnswers(page, { has_smtp_credential: credentialStored });
      await findings.dialog(page, 'delete sender', async () => {
        await page.getByRole('button', { name: 'Open actions for Sales' }).click();
        await page.getByRole('menuitem', { name: /Delete/ }).click();
      }, page.getByRole('alertdialog').first());

      // Bulk deletion: the confirmation, then the sender whose secret stayed.
      await scriptAnswers(page, {
        delete_smtp_credential: [{ error: 'Could not delete the SMTP password from secure storage: locked' }, { value: { success: true, message: '', credentialExists: false } }],
      });
      await page.getByRole('button', { name: 'Select all visible' }).click();
      await page.getByRole('button', { name: 'Delete selected' }).click();
      const bulk = page.getByRole('alertdialog');
      await expect(bulk.getByRole('heading')).toHaveText('Delete 3 selected sender accounts?');
      await findings.check(page, 'bulk delete senders', bulk);
      await bulk.getByRole('button', { name: 'Delete 3 accounts' }).click();
      await expect(bulk.getByRole('heading')).toHaveText('1 sender account could not be deleted');
      await findings.check(page, 'bulk delete senders, a secret that stayed', bulk);
      await bulk.getByRole('button', { name: 'Close', exact: true }).click();
      await expect(bulk).toHaveCount(0);
      findings.expectNone();
    });

    test('the sign-in dialogs: connect with Google, Microsoft and Zoho, and edit a connected sender', async ({ page }) => {
      test.setTimeout(240_000);
      const report = (builtInConfigured: boolean, more: Record<string, unknown> = {}) => ({
        value: { configured: builtInConfigured, builtInConfigured, customConfigured: false, customClientIdHint: null, message: '', ...more },
      });
      await openApp(page, theme, {
        script: {
          get_google_oauth_configuration: report(true),
          get_microsoft_oauth_configuration: report(false, { tenant: 'common' }),
          get_zoho_oauth_configuration: report(true, { region: 'com' }),
        },
        accounts: [oauthSender('outlook', { id: 'account-4-dddddd', name: 'Office', email: 'office@example.com', color: '#0078D4' })],
      });
      await go(page, 'Sender Accounts');
      const findings = new Findings();
      const connect = async (option: string) => {
        await page.locator('.accounts-header').getByRole('button', { name: 'Add sender account' }).click();
        await page.getByRole('dialog', { name: 'Add a sender account' }).getByRole('region', { name: option }).getByRole('button').click();
      };
      for (const [option, title] of [
        ['Gmail API', 'Connect a Google sender'],
        ['Microsoft Graph API', 'Connect Microsoft sender'],
        ['Zoho Mail API', 'Connect Zoho sender'],
      ]) {
        const dialog = page.getByRole('dialog', { name: title });
        await connect(option);
        await findings.check(page, title, dialog);
        if (option === 'Microsoft Graph API') {
          // With its refusal shown.
          await dialog.getByRole('button', { name: 'Save Microsoft app' }).click();
          await expect(dialog.locator('.google-oauth-message-error')).toHaveText('Microsoft application (client) ID is required.');
          await findings.check(page, `${title}, with a refusal`, dialog);
        }
        await dialog.locator('.modal-close-button').click();
        await expect(dialog).toHaveCount(0);
      }
      const office = page.getByRole('article', { name: 'Office' });
      await findings.dialog(
        page,
        'edit a connected sender',
        async () => {
          await office.getByRole('button', { name: 'Open actions for Office' }).click();
          await office.getByRole('menuitem', { name: 'Edit Microsoft Graph API settings' }).click();
        },
        page.getByRole('dialog', { name: 'Edit sender settings' }),
        () => page.getByRole('dialog', { name: 'Edit sender settings' }).locator('.modal-close-button').click(),
      );
      findings.expectNone();
    });

    test('the template dialogs: editor, HTML builder, discard question, preview, delete confirmation', async ({ page }) => {
      test.setTimeout(240_000);
      await openApp(page, theme);
      await go(page, 'Templates');
      const findings = new Findings();
      await findings.dialog(page, 'template editor', () => page.getByRole('button', { name: 'Create template' }).first().click(), page.getByRole('dialog').first());
      // The HTML builder, each of its workspaces, and the question before changes are dropped.
      await page.getByRole('button', { name: 'Create template' }).first().click();
      const editor = page.getByRole('dialog', { name: /email template$/ });
      await editor.getByLabel('Template name *', { exact: true }).fill('Launch note');
      await editor.getByLabel('Email subject *', { exact: true }).fill('News for {{company}}');
      await editor.getByRole('button', { name: 'HTML', exact: true }).click();
      const builder = editor.locator('.html-visual-builder');
      await expect(builder).toBeVisible();
      const workspaces = builder.getByRole('tablist', { name: 'Studio workspace' }).getByRole('tab');
      const workspaceNames = await workspaces.allTextContents();
      for (let index = 0; index < workspaceNames.length; index += 1) {
        await workspaces.nth(index).click();
        await findings.check(page, `template builder, ${workspaceNames[index].trim()}`, editor);
      }
      await page.keyboard.press('Escape');
      const ask = page.getByRole('alertdialog', { name: 'Discard your changes?' });
      await findings.check(page, 'discard changes', ask);
      await ask.getByRole('button', { name: 'Discard changes' }).click();
      await expect(editor).toHaveCount(0);
      await findings.dialog(page, 'template preview', async () => {
        await page.getByRole('button', { name: 'Open actions for Welcome note' }).click();
        await page.getByRole('menuitem', { name: 'Preview' }).click();
      }, page.getByRole('dialog').first());
      await findings.dialog(page, 'delete template', async () => {
        await page.getByRole('button', { name: 'Open actions for Welcome note' }).click();
        await page.getByRole('menuitem', { name: /Delete/ }).click();
      }, page.getByRole('alertdialog').first());
      await page.locator('.templates-select-all').getByText('Select all visible').click();
      await findings.dialog(
        page,
        'bulk delete templates',
        () => page.getByRole('region', { name: 'Template selection' }).getByRole('button', { name: 'Delete selected' }).click(),
        page.getByRole('alertdialog', { name: /^Delete \d+ selected templates\?$/ }),
        () => page.getByRole('alertdialog').getByRole('button', { name: 'Cancel' }).click(),
      );
      findings.expectNone();
    });

    test('the studio: its dialogs, side panels and context menu', async ({ page }) => {
      test.setTimeout(240_000);
      await openApp(page, theme);
      await go(page, 'AI Studio');
      const findings = new Findings();
      const toolbar = page.locator('.studio-toolbar');
      const studioDialog = page.locator('.studio-dialog').first();
      const menu = async (name: string, item: string) => {
        await toolbar.getByRole('button', { name, exact: true }).click();
        await findings.check(page, `studio ${name} menu`, page.getByRole('menu', { name }));
        await page.getByRole('menu', { name }).getByRole('menuitem', { name: new RegExp(`^${item}`) }).click();
      };
      for (const item of ['Templates', 'Sections', 'Images', 'Personalize']) {
        await findings.dialog(page, `studio ${item}`, () => menu('Add', item), studioDialog);
      }
      for (const item of ['Save as template', 'Import / Export', 'Keyboard shortcuts']) {
        await findings.dialog(page, `studio ${item}`, () => menu('Document', item), studioDialog);
      }
      for (const name of ['Theme', 'Guides', 'Preview data']) {
        await findings.dialog(page, `studio ${name}`, () => toolbar.getByRole('button', { name, exact: true }).click(), studioDialog);
      }
      for (const [name, panel] of [['Check', 'Pre-send Check'], ['Spam', 'Spam Checker'], ['Inbox Score', 'Inbox Score']]) {
        await findings.dialog(page, `studio ${panel}`, () => toolbar.getByRole('button', { name: new RegExp(`^${name}`) }).click(), page.locator('.studio-check-panel'));
      }
      await toolbar.getByRole('button', { name: 'Layers', exact: true }).click();
      await findings.check(page, 'studio layers', page.locator('.studio-layer-manager'));
      await toolbar.getByRole('button', { name: 'Layers', exact: true }).click();
      await findings.dialog(page, 'studio components', () => page.locator('.studio-component-library-launcher').click(), studioDialog);
      await page.locator('.studio-canvas-block').first().click();
      await findings.check(page, 'studio with a block selected');
      await page.locator('.studio-canvas-block').first().click({ button: 'right' });
      await findings.check(page, 'studio context menu', page.locator('.studio-context-menu'));
      await page.keyboard.press('Escape');
      await page.getByRole('tab', { name: 'Preview' }).click();
      await findings.check(page, 'studio preview');
      findings.expectNone();
    });

    test("the studio's component dialogs: save, edit, history, replace", async ({ page }) => {
      test.setTimeout(240_000);
      await openApp(page, theme);
      await go(page, 'AI Studio');
      const findings = new Findings();
      const closeOf = (dialog: Locator) => () => dialog.locator('.studio-dialog__header button').click();
      const blocks = page.locator('.studio-email-document > .studio-canvas-block');
      // Two components, so that a linked instance has another to be replaced by.
      const save = page.getByRole('dialog', { name: 'Save reusable component' });
      for (const index of [0, 1]) {
        await blocks.nth(index).click();
        await page.getByTitle('Save selection as component').click();
        if (index === 0) await findings.check(page, 'studio save component', save);
        await save.getByRole('button', { name: 'Save component' }).click();
        await expect(save).toHaveCount(0);
      }
      const library = page.getByRole('dialog', { name: 'Component library' });
      await page.getByTitle('Open reusable component library').click();
      const edit = page.getByRole('dialog', { name: 'Edit component' });
      await findings.dialog(page, 'studio edit component', () => library.getByRole('button', { name: 'Edit metadata' }).first().click(), edit, closeOf(edit));
      const history = page.getByRole('dialog', { name: 'Component history' });
      await findings.dialog(page, 'studio component history', () => library.getByRole('button', { name: 'Version history' }).first().click(), history, closeOf(history));
      await library.getByRole('button', { name: 'Insert', exact: true }).first().click();
      await expect(library).toHaveCount(0);
      await blocks.last().click();
      const replace = page.getByRole('dialog', { name: 'Replace linked component' });
      await findings.dialog(page, 'studio replace component', () => page.getByRole('button', { name: 'Replace', exact: true }).click(), replace, closeOf(replace));
      findings.expectNone();
    });

    test("the studio's draft recovery", async ({ page }) => {
      const document = (name: string, updatedAt: string) => ({
        id: 'document-1-seed',
        name,
        createdAt: updatedAt,
        updatedAt,
        settings: { width: 640, backgroundColor: '#f3f4f6', contentBackgroundColor: '#ffffff', preheader: 'Pre', subject: 'Subject' },
        blocks: [],
      });
      await openApp(page, theme, {
        seeds: {
          'velmora.studio.standalone.document.v1': document('Saved version', '2026-01-01T10:00:00.000Z'),
          'velmora-studio-autosave-v1': { version: 1, savedAt: '2026-01-01T10:00:01.500Z', document: document('Draft version', '2026-01-01T10:00:01.000Z') },
        },
      });
      await go(page, 'AI Studio');
      const findings = new Findings();
      const recovery = page.getByRole('dialog', { name: 'Unsaved Draft Found' });
      await findings.dialog(page, 'studio draft recovery', () => expect(recovery).toContainText('Draft version'), recovery, () => recovery.getByRole('button', { name: 'Later' }).click());
      findings.expectNone();
    });

    test("a campaign's card, details, delivery report and runner dialogs with data", async ({ page }) => {
      test.setTimeout(240_000);
      await page.addInitScript((chosen) => {
        document.documentElement.setAttribute('data-theme', chosen);
        document.documentElement.style.colorScheme = chosen;
      }, theme);
      await page.goto('/e2e/harness/campaignViews.html');
      const findings = new Findings();
      await findings.check(page, 'cards');
      const card = page.locator('article.campaign-card', { has: page.getByRole('heading', { name: 'Spring Sale', exact: true }) });
      await card.getByRole('button', { name: 'Report', exact: true }).click();
      const report = page.getByRole('dialog', { name: 'Spring Sale' });
      await expect(report.locator('.delivery-failure-diagnostics')).toBeVisible();
      await findings.check(page, 'delivery report', report);
      await page.keyboard.press('Escape');
      await expect(report).toBeHidden();

      await cardAction(page, 'Spring Sale', 'View campaign details');
      const details = page.getByRole('dialog', { name: 'Campaign details for Spring Sale' });
      await findings.check(page, 'campaign details, overview', details);
      await details.getByRole('navigation', { name: 'Campaign detail sections' }).getByRole('button', { name: 'Recipients' }).click();
      await findings.check(page, 'campaign details, recipients', details);
      await details.getByText('di@example.com').first().click();
      await findings.check(page, 'recipient timeline', page.getByRole('dialog', { name: 'Timeline for di@example.com' }));
      await page.keyboard.press('Escape');
      await page.keyboard.press('Escape');
      await expect(page.getByRole('dialog')).toHaveCount(0);

      await findings.dialog(page, 'runner monitor', () => page.getByRole('button', { name: 'Open runner monitor' }).click(), page.getByRole('dialog', { name: 'Campaign runner control center' }));
      await findings.dialog(page, 'runner settings', () => page.getByRole('button', { name: 'Open runner settings' }).click(), page.getByRole('dialog').first());
      findings.expectNone();
    });
  });
}
