import { expect, test, type Page } from '@playwright/test';
import { commandCalls, installAccountsStub, scriptAnswers, sender, type StubScript } from './accountsStub';

const AT = '2025-06-01T00:00:00.000Z';
const AUDIENCE = ['ann@example.com', 'bob@example.com', 'cy@example.com'];

const smtpAccepted = { value: { success: true, message: 'Email accepted by the SMTP server.', serverResponse: '250 2.0.0 Ok: queued' } };
const credentialStored = { value: { success: true, message: '', credentialExists: true } };

function template(fields: Record<string, unknown>) {
  return {
    subject: 'Hello {{firstName}}', plainTextContent: 'Hi {{firstName}}, a short note from us.', htmlContent: '', format: 'plain-text', status: 'ready',
    attachments: [], mergeTags: ['firstName'], previewText: '', senderDisplayNames: [], appendSenderSignature: false, deliveryMode: 'email',
    pdfEmailMessage: '', pdfFileName: '', category: '', purpose: 'marketing', includeComplianceFooter: false, businessName: '', postalAddress: '',
    unsubscribeText: 'Unsubscribe', createdAt: AT, updatedAt: AT, ...fields,
  };
}

function contact(id: string, email: string, firstName: string, status = 'active') {
  return {
    id, email, firstName, lastName: 'Lee', company: 'Acme', phone: '', jobTitle: '', country: '', city: '', tags: [], listIds: ['list-leads'], status,
    source: 'manual', hasReplied: false, createdAt: AT, updatedAt: AT,
  };
}

// A ready sender, a ready template and a list of three active contacts (and a bounced one), put in
// the page's storage before its first load only.
async function openCampaigns(page: Page, script: StubScript) {
  await installAccountsStub(page, script);
  const now = new Date();
  const today = [now.getFullYear(), now.getMonth() + 1, now.getDate()].map((part) => String(part).padStart(2, '0')).join('-');
  const seeds = {
    'velmora-sender-accounts': { version: 6, state: { accounts: [sender({ sentTodayDate: today })] } },
    'velmora-template-storage': { version: 3, state: { templates: [template({ id: 'template-welcome', name: 'Welcome note' })] } },
    'velmora-contact-storage': {
      version: 2,
      state: {
        lists: [{ id: 'list-leads', name: 'Leads', description: '', color: '#3F6486', createdAt: AT, updatedAt: AT }],
        contacts: [
          contact('c1', AUDIENCE[0], 'Ann'),
          contact('c2', AUDIENCE[1], 'Bob'),
          contact('c3', AUDIENCE[2], 'Cy'),
          contact('c4', 'gone@example.com', 'Gone', 'bounced'),
        ],
      },
    },
  };
  await page.addInitScript((entries) => {
    if (window.sessionStorage.getItem('seeded') !== null) return;
    window.sessionStorage.setItem('seeded', '1');
    for (const [key, value] of Object.entries(entries)) window.localStorage.setItem(key, JSON.stringify(value));
  }, seeds);
  await page.goto('/');
  await page.getByRole('navigation', { name: 'Main navigation' }).getByRole('button', { name: 'Campaigns', exact: true }).click();
  await expect(page.getByRole('heading', { level: 2, name: 'Campaigns', exact: true })).toBeVisible();
}

async function createCampaign(page: Page, name: string) {
  await page.locator('.campaigns-header').getByRole('button', { name: 'Create campaign' }).click();
  const form = page.getByRole('dialog', { name: 'Create a campaign' });
  await form.getByLabel('Campaign name').fill(name);
  await form.getByLabel('Email template').selectOption('template-welcome');
  await form.getByLabel('Sender account').selectOption('account-1-aaaaaa');
  await form.getByLabel('Contact list').selectOption('list-leads');
  await form.getByRole('button', { name: 'Create draft' }).click();
  await expect(form).toBeHidden();
  return page.getByRole('article', { name });
}

async function chooseCardAction(page: Page, name: string, action: string) {
  await page.getByRole('button', { name: `Open actions for ${name}` }).click();
  await page.getByRole('menu', { name: `Actions for ${name}` }).getByRole('menuitem', { name: action }).click();
}

test.describe('Campaigns page', () => {
  test('with "Confirm before campaign start" off in Settings, Send now starts at once; Cancel in the confirmation sends nothing', async ({ page }) => {
    await openCampaigns(page, { has_smtp_credential: credentialStored, send_saved_smtp_test_email: smtpAccepted });
    const card = await createCampaign(page, 'Spring outreach');
    await chooseCardAction(page, 'Spring outreach', 'Send now');
    const confirmation = page.getByRole('alertdialog', { name: 'Start “Spring outreach”?' });
    await confirmation.getByRole('button', { name: 'Cancel' }).click();
    await expect(confirmation).toBeHidden();
    await expect(card).toContainText('Draft');
    expect(await commandCalls(page, 'send_saved_smtp_test_email')).toHaveLength(0);

    await page.getByRole('navigation', { name: 'Main navigation' }).getByRole('button', { name: 'Settings', exact: true }).click();
    await page.getByRole('navigation', { name: 'Settings sections' }).getByRole('button', { name: 'Application' }).click();
    await page.getByRole('checkbox', { name: /Confirm before campaign start/ }).uncheck();
    await page.getByRole('button', { name: 'Save settings' }).click();
    await page.getByRole('navigation', { name: 'Main navigation' }).getByRole('button', { name: 'Campaigns', exact: true }).click();
    await chooseCardAction(page, 'Spring outreach', 'Send now');
    await expect(card).toContainText('Completed');
    await expect(page.getByRole('alertdialog')).toHaveCount(0);
  });

  test('creates a campaign, starts it after the sender preflight and sees it complete', async ({ page }) => {
    await openCampaigns(page, { has_smtp_credential: credentialStored, send_saved_smtp_test_email: smtpAccepted });
    await expect(page.getByRole('heading', { name: 'No campaigns yet' })).toBeVisible();

    const card = await createCampaign(page, 'Spring outreach');
    await expect(page.getByRole('region', { name: 'Notifications' })).toContainText('Campaign created');
    await expect(page.getByRole('region', { name: 'Notifications' })).toContainText('Spring outreach is ready in your workspace.');
    await expect(card).toContainText('Draft');
    await expect(page.locator('.campaign-summary-grid')).toContainText('Drafts1');

    await chooseCardAction(page, 'Spring outreach', 'Send now');
    // "Confirm before campaign start" is on by default: nothing is sent before the answer.
    const confirmation = page.getByRole('alertdialog', { name: 'Start “Spring outreach”?' });
    await expect(confirmation).toContainText('Velmora will send this campaign to 3 recipients from');
    await expect(confirmation).toContainText('sales@example.com');
    expect(await commandCalls(page, 'send_saved_smtp_test_email')).toHaveLength(0);
    await confirmation.getByRole('button', { name: 'Start sending' }).click();
    await expect(confirmation).toBeHidden();
    await expect(card).toContainText('Completed');
    const sends = await commandCalls(page, 'send_saved_smtp_test_email');
    expect(sends.map((call) => (call.args.input as { toEmail: string }).toEmail).sort()).toEqual([...AUDIENCE].sort());
    expect(sends.every((call) => call.args.accountKey === 'sales@example.com')).toBe(true);
    expect((sends[0].args.input as { subject: string }).subject).toMatch(/^Hello (Ann|Bob|Cy)$/);
    // The form's question as it opened, and the preflight's.
    expect(await commandCalls(page, 'has_smtp_credential')).toHaveLength(2);

    await card.getByRole('button', { name: 'Report' }).click();
    await expect(page.getByRole('dialog').filter({ hasText: 'Spring outreach' }).first()).toContainText('cy@example.com');
  });

  test('a sender without a stored credential cannot start; search and filters find the campaign', async ({ page }) => {
    // The password goes missing after the campaign was made (the form offers no sender without one).
    await openCampaigns(page, { has_smtp_credential: credentialStored });
    await createCampaign(page, 'Needs a password');
    await scriptAnswers(page, { has_smtp_credential: { value: { success: true, message: '', credentialExists: false } } });
    await chooseCardAction(page, 'Needs a password', 'Send now');
    const dialog = page.getByRole('alertdialog', { name: '“Needs a password” needs attention' });
    await expect(dialog).toContainText('sales@example.com: No secure SMTP credential is stored for the selected Sender Account.');
    await dialog.getByRole('button', { name: 'Close', exact: true }).click();
    await expect(dialog).toBeHidden();
    expect(await commandCalls(page, 'send_saved_smtp_test_email')).toHaveLength(0);

    const search = page.getByRole('searchbox', { name: 'Search campaigns, recipients, senders or subjects' });
    await page.keyboard.press('Control+k');
    await expect(search).toBeFocused();
    await search.fill('bob@');
    await expect(page.getByRole('article', { name: 'Needs a password' })).toBeVisible();
    await search.fill('nobody');
    await expect(page.getByRole('heading', { name: 'No campaigns match your filters' })).toBeVisible();
    await page.locator('.campaigns-empty-state').getByRole('button', { name: 'Clear search' }).click();
    await expect(search).toHaveValue('');
    await page.getByRole('button', { name: /^Completed/ }).click();
    await expect(page.getByRole('heading', { name: 'No campaigns match your filters' })).toBeVisible();
    await page.getByRole('button', { name: /^Drafts/ }).click();
    await expect(page.getByRole('article', { name: 'Needs a password' })).toBeVisible();

    await scriptAnswers(page, { has_smtp_credential: credentialStored, send_saved_smtp_test_email: smtpAccepted });
    await chooseCardAction(page, 'Needs a password', 'Send now');
    await page.getByRole('alertdialog', { name: 'Start “Needs a password”?' }).getByRole('button', { name: 'Start sending' }).click();
    await page.getByRole('button', { name: /^All/ }).click();
    await expect(page.getByRole('article', { name: 'Needs a password' })).toContainText('Completed');
  });

  test('duplicates and deletes selected campaigns after the bulk confirmation', async ({ page }) => {
    await openCampaigns(page, {});
    await createCampaign(page, 'Alpha');
    await page.getByRole('checkbox', { name: 'Select Alpha' }).check();
    await expect(page.locator('.campaign-selection-bar')).toContainText('1 selected');
    await page.getByRole('button', { name: 'Duplicate selected' }).click();
    await expect(page.getByRole('article', { name: 'Alpha Copy' })).toBeVisible();
    await page.getByRole('button', { name: 'Select all visible' }).click();
    await expect(page.locator('.campaign-selection-bar')).toContainText('2 selected');
    await page.getByRole('button', { name: 'Delete selected' }).click();
    const confirm = page.getByRole('alertdialog', { name: 'Delete 2 selected campaigns?' });
    await confirm.getByRole('button', { name: 'Delete 2' }).click();
    await expect(page.getByRole('heading', { name: 'No campaigns yet' })).toBeVisible();
  });
});
