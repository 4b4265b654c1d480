import { readFile } from 'node:fs/promises';
import { expect, test, type Page } from '@playwright/test';

const harness = '/e2e/harness/campaignForm.html';
const AT = '2025-06-01T00:00:00.000Z';
// 10:00 on 2 June in Kolkata.
const NOW = new Date('2025-06-02T04:30:00.000Z');

test.use({ timezoneId: 'Asia/Kolkata', locale: 'en-US' });

function sender(fields: Record<string, unknown>) {
  return {
    provider: 'smtp', status: 'connected', connectionMethod: 'smtp', dailyLimit: 100, sentToday: 0, sentTodayDate: '2025-06-02',
    smtpEnabled: true, imapEnabled: false, warmupEnabled: false, smtpHost: 'smtp.acme.test', smtpPort: 587, smtpUsername: 'x@acme.test',
    smtpSecurity: 'startTls', smtpVerified: true, imapVerified: false, oauthConnected: false, oauthScopes: [], signature: '', color: '#31765C',
    createdAt: AT, updatedAt: AT, ...fields,
  };
}

function template(fields: Record<string, unknown>) {
  return {
    subject: 'Planning that fits your whole team', plainTextContent: 'Hi {{firstName}}, here is our spring offer. Unsubscribe any time.',
    htmlContent: '', format: 'plain-text', status: 'ready', attachments: [], mergeTags: ['firstName'], previewText: 'A calmer week',
    senderDisplayNames: [], appendSenderSignature: false, deliveryMode: 'email', pdfEmailMessage: '', pdfFileName: '', category: 'Sales',
    purpose: 'marketing', includeComplianceFooter: false, businessName: '', postalAddress: '', unsubscribeText: 'Unsubscribe',
    createdAt: AT, updatedAt: AT, ...fields,
  };
}

function contact(id: string, email: string, listIds: string[], status = 'active') {
  return {
    id, email, firstName: id, lastName: 'Lee', company: 'Acme', phone: '', jobTitle: '', country: '', city: '', tags: [], listIds, status,
    source: 'manual', hasReplied: false, createdAt: AT, updatedAt: AT,
  };
}

const seeds = {
  'velmora-sender-accounts': {
    version: 6,
    state: {
      accounts: [
        sender({ id: 'account-a', name: 'Ann Sales', email: 'ann@acme.test', dailyLimit: 10, sentToday: 5 }),
        sender({ id: 'account-b', name: 'Bob Sales', email: 'bob@acme.test' }),
        sender({ id: 'account-c', name: 'Cy Sales', email: 'cy@acme.test', dailyLimit: 20, sentToday: 20 }),
      ],
    },
  },
  'velmora-template-storage': {
    version: 3,
    state: { templates: [template({ id: 'template-ready', name: 'Spring welcome' }), template({ id: 'template-draft', name: 'Unfinished', status: 'draft' })] },
  },
  'velmora-contact-storage': {
    version: 2,
    state: {
      lists: [
        { id: 'list-leads', name: 'Leads', description: 'Warm leads', color: '#3F6486', createdAt: AT, updatedAt: AT },
        { id: 'list-big', name: 'Big list', description: '', color: '#6F1D1B', createdAt: AT, updatedAt: AT },
      ],
      contacts: [
        contact('c1', 'ann@example.com', ['list-leads']),
        contact('c2', 'gone@example.com', ['list-leads'], 'bounced'),
        contact('c3', 'bye@example.com', ['list-leads'], 'unsubscribed'),
        contact('c4', 'bob@example.com', ['list-leads']),
        ...Array.from({ length: 12 }, (_, n) => contact(`b${n}`, `r${n}@example.com`, ['list-big'])),
      ],
    },
  },
};

async function openForm(page: Page) {
  await page.clock.install({ time: NOW });
  await page.addInitScript((entries) => {
    for (const [key, value] of Object.entries(entries)) window.localStorage.setItem(key, JSON.stringify(value));
  }, seeds);
  await page.goto(harness);
  await page.getByRole('button', { name: 'Open campaign form' }).click();
  const form = page.getByRole('dialog', { name: 'Create a campaign' });
  await expect(form).toBeVisible();
  return form;
}

async function submitted(page: Page): Promise<Array<Record<string, unknown>>> {
  return JSON.parse((await page.getByTestId('submitted').textContent()) ?? '[]');
}

test.describe('campaign form', () => {
  test('creates a scheduled pool campaign with a frozen audience', async ({ page }) => {
    const form = await openForm(page);
    await expect(form.getByText('New campaign')).toBeVisible();
    await expect(form.getByRole('button', { name: 'Create draft' })).toBeVisible();

    await form.getByLabel('Campaign name').fill('  Spring outreach ');
    const templateSelect = form.getByLabel('Email template');
    await expect(templateSelect.locator('option', { hasText: 'Unfinished (draft)' })).toBeDisabled();
    await templateSelect.selectOption('template-ready');
    const preview = form.locator('.campaign-template-preview');
    await expect(preview).toContainText('Sales · Plain text');
    await expect(preview).toContainText('1 merge tag');
    await expect(preview).toContainText('Preview text: Configured');

    const senderSelect = form.getByLabel('Sender account');
    await expect(senderSelect.locator('option[value="account-c"]')).toBeDisabled();
    await expect(senderSelect.locator('option[value="account-c"]')).toHaveText('Cy Sales — cy@acme.test (SMTP) — This sender has reached its daily sending limit.');
    await senderSelect.selectOption('account-a');
    await expect(form.locator('.campaign-selected-sender')).toContainText('ann@acme.test · Custom SMTP');
    await expect(form.locator('.campaign-selected-sender')).toContainText('Ready');
    await expect(form.locator('.campaign-sender-summary')).toContainText('Remaining5');

    await form.getByRole('button', { name: 'Sender pool' }).click();
    const poolList = form.locator('.campaign-pool-account-list');
    // Only ready senders are listed; the primary's box is ticked and fixed.
    await expect(poolList.locator('li')).toHaveCount(2);
    await expect(form.getByLabel('Use Ann Sales in the pool')).toBeDisabled();
    await form.getByLabel('Use Bob Sales in the pool').check();
    await expect(form.locator('.campaign-sender-summary')).toContainText('Daily limit110');
    await expect(form.locator('.campaign-sender-summary')).toContainText('Remaining105');
    await form.getByLabel('Rotation strategy').selectOption('highest-remaining');

    await form.getByLabel('Contact list').selectOption('list-leads');
    await expect(form.getByLabel('Contact list').locator('option[value="list-leads"]')).toHaveText('Leads (4 contacts)');
    const audience = form.locator('.campaign-audience-summary');
    await expect(audience).toContainText('Total contacts4');
    await expect(audience).toContainText('Eligible recipients2');
    await expect(audience).toContainText('Suppressed2');
    await expect(form.getByText('2 unique active recipients will be saved with this campaign.', { exact: false })).toBeVisible();

    await form.getByLabel('Delivery option').selectOption('scheduled');
    await expect(form.getByRole('button', { name: 'Schedule campaign' })).toBeVisible();
    await form.getByLabel('Scheduled date and time').fill('2025-06-03T09:30');
    // The zone as the browser names it (Chromium reports Kolkata by its older name).
    const zone = await page.evaluate(() => Intl.DateTimeFormat().resolvedOptions().timeZone);
    await expect(form.locator('.campaign-timing-card')).toContainText(`Velmora will start this campaign at 3 Jun 2025, 9:30 am (${zone}). The desktop app must be open.`);

    // The review follows the draft: the plain text has no postal address and is thin.
    const panel = form.locator('.campaign-optimization-panel');
    await expect(panel.locator('.campaign-optimization-hero')).toContainText('/100');
    await expect(panel.locator('.campaign-optimization-finding')).toHaveText([/Message may be too thin/, /Physical sender address was not detected/]);

    await form.getByRole('button', { name: 'Schedule campaign' }).click();
    await expect(form).toHaveCount(0);
    const [input] = await submitted(page);
    expect(input).toMatchObject({
      name: 'Spring outreach',
      templateId: 'template-ready',
      templateName: 'Spring welcome',
      subject: 'Planning that fits your whole team',
      senderAccountId: 'account-a',
      senderName: 'Ann Sales',
      senderEmail: 'ann@acme.test',
      sendingMode: 'pool',
      senderPoolAccountIds: ['account-a', 'account-b'],
      senderRotationStrategy: 'highest-remaining',
      senderFailoverEnabled: true,
      contactListId: 'list-leads',
      contactList: 'Leads',
      recipientCount: 2,
      scheduledAt: '2025-06-03T04:00:00.000Z',
      scheduledTimezone: zone,
    });
    expect((input.recipientSnapshot as Array<{ email: string }>).map((entry) => entry.email)).toEqual(['ann@example.com', 'bob@example.com']);
  });

  test('refuses a submit with the first failing check and submits nothing', async ({ page }) => {
    const form = await openForm(page);
    const submit = form.getByRole('button', { name: 'Create draft' });
    const error = form.locator('.form-error');

    await submit.click();
    await expect(error).toHaveText('Campaign name is required.');
    await form.getByLabel('Campaign name').fill('Big push');
    await expect(error).toHaveCount(0);

    await submit.click();
    await expect(error).toHaveText('Select a valid Email Template for this campaign.');
    await form.getByLabel('Email template').selectOption('template-ready');
    await form.getByLabel('Sender account').selectOption('account-a');
    await form.getByLabel('Contact list').selectOption('list-big');
    await submit.click();
    await expect(error).toHaveText('This campaign has 12 eligible recipients, but the selected sender has only 5 sends remaining today.');

    await form.getByLabel('Sender account').selectOption('account-b');
    await form.getByLabel('Delivery option').selectOption('scheduled');
    await form.getByLabel('Scheduled date and time').fill('2025-06-02T09:59');
    await form.getByRole('button', { name: 'Schedule campaign' }).click();
    await expect(error).toHaveText('Scheduled delivery must be in the future.');
    await expect(form).toBeVisible();
    expect(await submitted(page)).toEqual([]);

    // Back to a draft: the schedule is gone and the campaign is saved as a draft.
    await form.getByLabel('Delivery option').selectOption('draft');
    await expect(form.getByLabel('Scheduled date and time')).toBeDisabled();
    await form.getByRole('button', { name: 'Create draft' }).click();
    await expect(form).toHaveCount(0);
    expect(await submitted(page)).toMatchObject([{ name: 'Big push', senderAccountId: 'account-b', recipientCount: 12, scheduledAt: null }]);
  });

  test("a campaign scheduled for tomorrow is judged by tomorrow's sends, not by what is left today", async ({ page }) => {
    const form = await openForm(page);
    const error = form.locator('.form-error');
    await form.getByLabel('Campaign name').fill('Tomorrow');
    await form.getByLabel('Email template').selectOption('template-ready');
    await form.getByLabel('Contact list').selectOption('list-big');
    const senderSelect = form.getByLabel('Sender account');
    const atLimit = senderSelect.locator('option[value="account-c"]');

    // Saved as a draft the campaign could be started now: today's sends count.
    await expect(atLimit).toBeDisabled();
    await senderSelect.selectOption('account-a');
    await form.getByRole('button', { name: 'Create draft' }).click();
    await expect(error).toHaveText('This campaign has 12 eligible recipients, but the selected sender has only 5 sends remaining today.');

    // Tomorrow (10:00 on 3 June) Ann has her whole limit of 10 again, still short of 12.
    await form.getByLabel('Delivery option').selectOption('scheduled');
    await form.getByLabel('Scheduled date and time').fill('2025-06-03T10:00');
    await form.getByRole('button', { name: 'Schedule campaign' }).click();
    await expect(error).toHaveText('This campaign has 12 eligible recipients, but the selected sender has only 10 sends on the scheduled day.');

    // Cy has used all 20 of today's sends, and has 20 tomorrow.
    await expect(atLimit).toBeEnabled();
    await expect(atLimit).toHaveText('Cy Sales — cy@acme.test (SMTP)');
    await senderSelect.selectOption('account-c');
    await expect(form.locator('.campaign-selected-sender')).toContainText('Ready');
    await form.getByRole('button', { name: 'Schedule campaign' }).click();
    await expect(form).toHaveCount(0);
    expect(await submitted(page)).toMatchObject([{ name: 'Tomorrow', senderAccountId: 'account-c', recipientCount: 12, scheduledAt: '2025-06-03T04:30:00.000Z' }]);
  });

  test('a schedule later today still counts the sends made today', async ({ page }) => {
    const form = await openForm(page);
    await form.getByLabel('Campaign name').fill('Tonight');
    await form.getByLabel('Email template').selectOption('template-ready');
    await form.getByLabel('Contact list').selectOption('list-big');
    await form.getByLabel('Delivery option').selectOption('scheduled');
    await form.getByLabel('Scheduled date and time').fill('2025-06-02T23:30');
    await expect(form.getByLabel('Sender account').locator('option[value="account-c"]')).toBeDisabled();
    await form.getByLabel('Sender account').selectOption('account-a');
    await form.getByRole('button', { name: 'Schedule campaign' }).click();
    await expect(form.locator('.form-error')).toHaveText('This campaign has 12 eligible recipients, but the selected sender has only 5 sends remaining today.');
    expect(await submitted(page)).toEqual([]);
  });

  test('the review downloads its text and JSON reports and closes with Escape', async ({ page }) => {
    const form = await openForm(page);
    await form.getByLabel('Campaign name').fill('Q3 / Launch Plan');
    const [textDownload] = await Promise.all([page.waitForEvent('download'), form.getByRole('button', { name: 'TXT' }).click()]);
    expect(textDownload.suggestedFilename()).toMatch(/^q3-launch-plan-review-2025-06-02T04-30-\d\d\.txt$/);
    const text = await readFile((await textDownload.path())!, 'utf8');
    expect(text.split('\n').slice(0, 4)).toEqual(['Velmora Campaign Review Report', '='.repeat(32), '', 'Campaign: Q3 / Launch Plan']);
    expect(text).toContain('Readiness score: 23/100');

    const [jsonDownload] = await Promise.all([page.waitForEvent('download'), form.getByRole('button', { name: 'JSON' }).click()]);
    expect(jsonDownload.suggestedFilename()).toMatch(/^q3-launch-plan-review-2025-06-02T04-30-\d\d\.json$/);
    const report = JSON.parse(await readFile((await jsonDownload.path())!, 'utf8'));
    expect(report).toMatchObject({ reportType: 'velmora-campaign-review', schemaVersion: 1, campaign: { name: 'Q3 / Launch Plan' }, optimization: { score: 23, label: 'Weak' } });
    // Ten findings, eight shown.
    await expect(form.locator('.campaign-optimization-finding')).toHaveCount(8);
    await expect(form.locator('.campaign-optimization-count')).toHaveText('10');

    // The name was typed: Escape asks before the form is thrown away.
    await page.keyboard.press('Escape');
    await page.getByRole('alertdialog', { name: 'Discard your changes?' }).getByRole('button', { name: 'Discard changes' }).click();
    await expect(form).toHaveCount(0);
    expect(await submitted(page)).toEqual([]);
  });
});
